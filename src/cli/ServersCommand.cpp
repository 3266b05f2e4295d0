#include "ServersCommand.h"

#include "FolderWrites.h"

#include "core/AddServer.h"
#include "core/FolderRequests.h"
#include "core/ServerList.h"
#include "identity/IpRanges.h"
#include "identity/NameService.h"
#include "storage/Cp1252.h"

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
    if (!result.ok) {
        std::string message = "cannot read the server list: " + result.error;
        if (!result.damagedCopy.empty())
            message += " (kept as " + result.damagedCopy.string() + ")";
        throw CliExit{ExitFailure, message};
    }
    return servers;
}

nlohmann::json serverJson(std::size_t index, const Server& server)
{
    return nlohmann::json::parse(serverSummaryJson(index, server));
}

} // namespace

void addServersCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto* servers = app.add_subcommand("servers", "The server list of the data folder");
    servers->require_subcommand(1);

    auto* list = servers->add_subcommand("list", "List the servers (never their passwords)");
    list->callback([&context, &exitCode] {
        const ServerList servers = loadOrFail(context);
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
    auto addArgs = std::make_shared<AddArgs>();
    auto* add = servers->add_subcommand("add", "Add the first IP:Port found in TEXT at the top of the list");
    add->add_option("TEXT", addArgs->text)->required();
    add->add_option("--password-file", addArgs->passwordFile, "Store the rcon password from the first line of FILE");
    add->add_flag("--no-lookup", addArgs->noLookup, "Skip the reverse name lookup of the provider");
    add->callback([&context, &exitCode, addArgs] {
        FolderRequest request;
        request.command = "servers-add";
        request.text = cp1252::fromUtf8(addArgs->text);
        request.secret = addArgs->passwordFile ? CliContext::readPasswordFile(*addArgs->passwordFile) : "";
        request.lookup = !addArgs->noLookup;
        // Looked up before the folder is locked: the country table and the name service take their time.
        IpRanges ranges;
        std::optional<std::string> provider;
        const auto prepare = [&context, &request, &ranges, &provider] {
            // Without the table the server is added without a country.
            (void)ranges.load(context.dataFolder().shipped("ipranges.dat"));
            const auto address = recogniseAddress(request.text);
            if (request.lookup && address)
                provider = NameService::shared().reverseName(address->ip);
        };
        const auto here = [&context, &exitCode, &request, &ranges, &provider] {
            ServerList servers = loadOrFail(context);
            AddServerContext addContext;
            addContext.ranges = &ranges;
            if (provider)
                addContext.provider = [&provider](const std::string&) { return *provider; };
            addContext.serversFile = context.dataFolder().file(kServersFile);
            const auto result = addServerFromText(servers, request.text, request.secret, addContext);
            if (!result.added)
                throw CliExit{ExitNegative, "no IP:Port in the text"};
            if (!result.saved.ok)
                throw CliExit{ExitFailure, "cannot save the server list: " + result.saved.error};
            CliContext::printJson(serverJson(0, *servers.at(0)));
            exitCode = ExitOk;
        };
        writeInFolder(context, request, exitCode, here, prepare);
    });

    auto* remove = servers->add_subcommand("remove", "Remove the server at INDEX (0 is the top row)");
    auto index = std::make_shared<long long>(-1);
    remove->add_option("INDEX", *index, "position in the list, from 0")->required();
    remove->callback([&context, &exitCode, index] {
        FolderRequest request;
        request.command = "servers-remove";
        request.index = *index;
        writeInFolder(context, request, exitCode, [&context, &exitCode, index] {
            ServerList servers = loadOrFail(context);
            if (!servers.validIndex(*index))
                throw CliExit{ExitNegative, "no server at index " + std::to_string(*index) + " (the list has " +
                                                std::to_string(servers.count()) + ")"};
            servers.remove(static_cast<std::size_t>(*index));
            const auto saved = servers.save(context.dataFolder().file(kServersFile));
            if (!saved.ok)
                throw CliExit{ExitFailure, "cannot save the server list: " + saved.error};
            exitCode = ExitOk;
        });
    });
}

} // namespace korvix::cli
