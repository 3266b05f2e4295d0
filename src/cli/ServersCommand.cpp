/*
 * Shows and changes the server list in servers.cfg through the list, add and remove subcommands,
 * and prints what it did as JSON. Listing loads the file and prints its rows. Adding and removing
 * check their arguments, put them into a FolderRequest and hand that to writeInFolder with a
 * callback that loads the list, changes it, saves it and prints the row concerned. Failures leave
 * by throwing CliExit, so ExitOk is set only after the result has been printed.
 */
#include "ServersCommand.h"

#include "FolderWrites.h"
#include "ServerAccess.h"

#include "core/AddServer.h"
#include "core/FolderRequests.h"
#include "core/ServerList.h"
#include "identity/IpRanges.h"
#include "identity/NameService.h"

#include <iostream>
#include <memory>
#include <optional>

namespace korvix::cli {
namespace {

constexpr const char* kServersFile = "servers.cfg";

// Loads the list or ends with exit 3: a command never works on (or saves over) a damaged list.
ServerList loadOrFail(const CliContext& context)
{
    ServerList servers;
    const auto result = servers.load(context.dataFolder().file(kServersFile));
    if (!result.ok()) {
        std::string message = "cannot read the server list: " + result.error;
        // The message names the copy only when load reports one, so the user knows where the
        // damaged file can be found.
        if (result.damagedCopy)
            message += " (kept as " + result.damagedCopy->string() + ")";
        throw CliExit{ExitFailure, message};
    }
    return servers;
}

// The summary comes as JSON text and is parsed again, so that a row can be put into an array or
// printed by the same printJson. The index is taken as given: the caller must pass the position
// the server really has.
nlohmann::json serverJson(std::size_t index, const Server& server)
{
    return nlohmann::json::parse(serverSummaryJson(index, server));
}

} // namespace

// The callbacks keep references to context and exitCode and run later, inside app.parse, so both
// objects must outlive the app.
void addServersCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto* servers = app.add_subcommand("servers", "The server list of the data folder");
    servers->require_subcommand(1);

    auto* list = servers->add_subcommand("list", "List the servers (never their passwords)");
    list->callback([&context, &exitCode] {
        (void)context.readingFolder();
        const ServerList servers = loadOrFail(context);
        // Started as an array, so an empty list prints [] and not null.
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t i = 0; i < servers.count(); ++i)
            out.push_back(serverJson(i, *servers.at(i)));
        CliContext::printJson(out);
        exitCode = ExitOk;
    });

    struct AddArgs
    {
        std::string text;
        std::optional<std::string> passwordFile;
        bool noLookup = false;
    };
    // CLI11 writes into these fields while it parses, long after this function has returned. The
    // callback's copy of the pointer keeps them alive until then.
    auto addArgs = std::make_shared<AddArgs>();
    auto* add = servers->add_subcommand("add", "Add the first IP:Port found in TEXT at the top of the list");
    add->add_option("TEXT", addArgs->text)->required();
    add->add_option("--password-file", addArgs->passwordFile, "Store the rcon password from the first line of FILE");
    add->add_flag("--no-lookup", addArgs->noLookup, "Skip the reverse name lookup of the provider");
    add->callback([&context, &exitCode, addArgs] {
        FolderRequest request;
        request.command = "servers-add";
        request.text = CliContext::gameText(CliContext::argumentText(addArgs->text), "TEXT");
        // Checked before anything else is done: a text without a usable address ends the command
        // before the password file is read, a name is looked up or the list is loaded.
        const RecognisedAddress address = usableServerAddress(request.text);
        // Without --password-file the secret is empty.
        request.secret = addArgs->passwordFile ? CliContext::readPasswordFile(*addArgs->passwordFile) : "";
        request.lookup = !addArgs->noLookup;
        // Looked up before the folder is locked: the country table and the name service take their time.
        IpRanges ranges;
        std::optional<std::string> provider;
        // Fills ranges and provider by reference for the callback below, so it has to run before
        // that one, although it is passed after it.
        const auto prepare = [&context, &request, &ranges, &provider] {
            // Without the table the server is added without a country.
            (void)ranges.load(context.dataFolder().shipped("ipranges.dat"));
            const auto address = recogniseAddress(request.text);
            if (request.lookup && address)
                provider = NameService::shared().reverseName(address->ip);
        };
        const auto here = [&context, &exitCode, &request, &ranges, &provider, &address] {
            ServerList servers = loadOrFail(context);
            // Asked before the server is added; afterwards the new row itself would match the
            // address.
            const std::string note = alreadyListedNote(servers, address.ip, address.port);
            AddServerContext addContext;
            addContext.ranges = &ranges;
            // The name is already known here, so the function ignores its argument and hands back
            // the stored result. Without a result the context keeps its default provider.
            if (provider)
                addContext.provider = [&provider](const std::string&) { return *provider; };
            addContext.serversFile = context.dataFolder().file(kServersFile);
            const auto result = addServerFromText(servers, request.text, request.secret, addContext);
            if (!result.added)
                throw CliExit{ExitNegative, "no IP:Port in the text"};
            // The new row exists only in memory until the save succeeds. A failed save therefore
            // ends with exit 3 and prints no server.
            if (!result.saved.ok)
                throw CliExit{ExitFailure, "cannot save the server list: " + result.saved.error};
            // A server that is already listed does not stop the command; the note goes to stderr
            // so that stdout holds nothing but the JSON.
            if (!note.empty())
                std::cerr << "korvix2-cli: " << note << '\n';
            // Index 0 because a new server goes to the top of the list.
            CliContext::printJson(serverJson(0, *servers.at(0)));
            exitCode = ExitOk;
        };
        writeInFolder(context, request, exitCode, here, prepare);
    });

    auto* remove = servers->add_subcommand("remove", "Remove one server, by INDEX (0 is the top row) or HOST:PORT, and "
                                                     "print it");
    auto which = std::make_shared<std::string>();
    remove->add_option("INDEX|HOST:PORT", *which, "position in the list from 0, or the server's address")->required();
    remove->callback([&context, &exitCode, which] {
        FolderRequest request;
        request.command = "servers-remove";
        if (which->find(':') != std::string::npos) {
            request.text = parseAddress(*which).address();
        } else {
            request.index = CliContext::decimal(*which, "INDEX", 0, 1000000);
        }
        writeInFolder(context, request, exitCode, [&context, &exitCode, request] {
            ServerList servers = loadOrFail(context);
            // The row is looked up in the list just loaded, and a negative result means no match.
            // The sign of request.index then picks the message: index 5 in a list of three gives
            // "no server at index 5 (the list has 3)".
            const long long index = removalIndex(servers, request);
            if (index < 0)
                throw CliExit{ExitNegative, request.index < 0
                                                ? "no server " + request.text + " in the list"
                                                : "no server at index " + std::to_string(request.index) +
                                                      " (the list has " + std::to_string(servers.count()) + ")"};
            // Taken before the removal, because afterwards the same index names the next row or
            // lies past the end. It is printed only once the shorter list has been saved.
            const nlohmann::json removed = serverJson(static_cast<std::size_t>(index), *servers.at(index));
            servers.remove(static_cast<std::size_t>(index));
            const auto saved = servers.save(context.dataFolder().file(kServersFile));
            if (!saved.ok)
                throw CliExit{ExitFailure, "cannot save the server list: " + saved.error};
            CliContext::printJson(removed);
            exitCode = ExitOk;
        });
    });
}

} // namespace korvix::cli
