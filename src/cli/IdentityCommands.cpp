/*
 * Adds the commands that look up an IPv4 address's country and that list, search, import and
 * export the GUID database. Each callback runs during parsing, prints JSON and sets exitCode, or
 * throws CliExit. Listing, lookup and export read guids.dat directly, while import goes through
 * writeInFolder, as it changes the file. Names are Windows-1252 in memory and become UTF-8 on the
 * way out.
 */
#include "IdentityCommands.h"

#include "FolderWrites.h"
#include "JsonFields.h"

#include "core/FolderRequests.h"

#include "identity/GuidDatabase.h"
#include "identity/GuidExchange.h"
#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"

#include <arpa/inet.h>

#include <iostream>
#include <memory>

namespace korvix::cli {
namespace {

constexpr const char* kGuidsFile = "guids.dat";

// Ends with exit 3 when guids.dat is there but cannot be read: it is then never saved over.
void loadOrFail(GuidDatabase& guids, const CliContext& context)
{
    const auto loaded = guids.load(context.dataFolder().file(kGuidsFile));
    if (loaded.state == files::FileLoad::State::Unreadable)
        throw CliExit{ExitFailure, "cannot read the GUID database: " + loaded.error};
    // These two outcomes only warn and the command goes on. The warnings go to stderr, so that
    // stdout holds nothing but JSON.
    if (loaded.keepFile())
        std::cerr << "korvix2-cli: " << loaded.error << '\n';
    else if (loaded.damagedCopy)
        std::cerr << "korvix2-cli: guids.dat ended inside a record; the whole records were read and the file "
                     "was kept as "
                  << loaded.damagedCopy->string() << '\n';
}

// readingFolder() is called only for its check, which ends the command when --data-dir names no
// folder; loadOrFail alone would not make that check.
std::vector<GuidRecord> loadGuids(const CliContext& context)
{
    (void)context.readingFolder();
    GuidDatabase guids;
    loadOrFail(guids, context);
    return guids.records();
}

nlohmann::json guidJson(const GuidRecord& r)
{
    return {{"guid", r.guid}, {"name", CliContext::utf8(r.name)}};
}

// An exchange file from the command line side is UTF-8; one the window or an old version wrote is
// Windows-1252, and is taken as it is when its bytes are no UTF-8.
std::string exchangeFileText(const std::string& bytes, const std::string& file)
{
    // ASCII is the same in both encodings. The two bytes C3 A9 are valid UTF-8 and become the
    // single byte E9, while a lone E9 before a line break is not UTF-8 and passes through
    // unchanged. Valid UTF-8 with a character outside Windows-1252 ends the command, naming the
    // file.
    if (cp1252::isAscii(bytes) || !cp1252::isValidUtf8(bytes))
        return bytes;
    return CliContext::gameText(bytes, file);
}

} // namespace

void addIdentityCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    // Option values live in shared pointers because the callbacks run after this function has
    // returned. context and exitCode are captured by reference and must outlive the parsing.
    auto ip = std::make_shared<std::string>();
    auto* country = app.add_subcommand("country", "The country of an IPv4 address from the shipped ranges");
    country->add_option("IP", *ip, "dotted IPv4 address")->required();
    country->callback([ip, &context, &exitCode] {
        IpRanges ranges;
        const auto file = context.dataFolder().shipped("ipranges.dat");
        if (const auto loaded = ranges.load(file); !loaded)
            throw CliExit{ExitFailure, "cannot read " + file.string() + ": " + loaded.error()};
        // Without this check the lookup below would index an empty table, since 0 is also its
        // answer for no match.
        if (ranges.empty())
            throw CliExit{ExitFailure, "no address ranges at " + file.string()};
        in_addr parsed{};
        const auto number = IpRanges::addressNumber(*ip);
        // inet_pton accepts only four decimal parts, so a shortened form such as "10.1" is refused
        // here whatever addressNumber makes of it.
        if (!number || inet_pton(AF_INET, ip->c_str(), &parsed) != 1)
            throw CliExit{ExitUsage, "\"" + *ip + "\" is not a dotted IPv4 address"};
        const int index = ranges.GetRangesIndexFromIP(*ip);
        const IpRangeRecord& rec = ranges[static_cast<std::size_t>(index)];
        CliContext::printJson({{"index", index},
                               {"code", json::countryCode(CliContext::utf8(rec.countryCode))},
                               {"name", CliContext::utf8(rec.countryName)}});
        // Index 0 is also the answer when no range holds the address.
        const bool matched = rec.start <= *number && *number <= rec.end;
        // The record is printed in either case, so only the exit code tells a match from the
        // fallback. If record 0 spans 100 to 200, the number 150 ends with ExitOk and 250 with
        // ExitNegative.
        exitCode = matched ? ExitOk : ExitNegative;
    });

    auto* guids = app.add_subcommand("guids", "The player GUID database of the data folder");
    guids->require_subcommand(1);
    guids->add_subcommand("list", "Every GUID with its remembered name")->callback([&context, &exitCode] {
        // Made an array explicitly, because a default json value is null and an empty database
        // would then print "null" instead of "[]".
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : loadGuids(context))
            out.push_back(guidJson(r));
        CliContext::printJson(out);
        exitCode = ExitOk;
    });
    auto guidText = std::make_shared<std::string>();
    auto* lookup = guids->add_subcommand("lookup", "The name remembered for one GUID");
    lookup->add_option("GUID", *guidText, "decimal GUID")->required();
    lookup->callback([guidText, &context, &exitCode] {
        // The upper bound allows nine digits: 1000000000 is a usage error, while a number in range
        // that is not found ends with ExitNegative.
        const long long guid = CliContext::decimal(*guidText, "GUID", 0, 999999999);
        for (const auto& r : loadGuids(context)) {
            if (r.guid == guid) {
                CliContext::printJson(guidJson(r));
                exitCode = ExitOk;
                return;
            }
        }
        throw CliExit{ExitNegative, "GUID " + std::to_string(guid) + " is not in the database"};
    });

    // Import and export can share this string, as require_subcommand(1) lets only one of them be
    // chosen per run.
    auto exchangeFile = std::make_shared<std::string>();
    auto* import = guids->add_subcommand("import", "Apply a .gid exchange file to the database and save it");
    import->add_option("FILE", *exchangeFile, "exchange file: GUID, a blank, the name; one per line")->required();
    import->callback([exchangeFile, &context, &exitCode] {
        const auto text = files::readAll(*exchangeFile);
    if (!text)
        throw CliExit{ExitFailure, "cannot read " + *exchangeFile + ": " + text.error()};
    FolderRequest request;
    request.command = "guids-import";
    // The file is read and converted in this process, so the owner receives its text as
    // Windows-1252 and needs no access to the path.
    request.text = exchangeFileText(*text, *exchangeFile);
    // The database is loaded inside this callback, and so under the folder's lock; loaded earlier,
    // it could miss another writer's change and overwrite it when saved. Capturing `request` by
    // reference works because writeInFolder calls back before it returns.
    writeInFolder(context, request, exitCode, [&context, &exitCode, &request] {
        GuidDatabase guids;
        loadOrFail(guids, context);
        const std::size_t imported = guidexchange::importText(guids, request.text);
        if (const auto saved = guids.save(context.dataFolder().file(kGuidsFile)); !saved)
            throw CliExit{ExitFailure, "cannot save the GUID database: " + saved.error()};
        CliContext::printJson(nlohmann::json::parse(guidImportSummaryJson(guids.count(), imported)));
        exitCode = ExitOk;
    });
});
auto* exportCommand = guids->add_subcommand("export", "Write the database as a .gid exchange file");
exportCommand->add_option("FILE", *exchangeFile, "exchange file to write (replaced)")->required();
exportCommand->callback([exchangeFile, &context, &exitCode] {
    const auto records = loadGuids(context);
    // Written as UTF-8, which exchangeFileText turns back on import: a name's byte E9 leaves as C3
    // A9 and returns as E9.
    const std::string text = CliContext::utf8(guidexchange::exportText(records));
    // The records are already loaded at this point, so an unreadable database ends the command
    // before the target file is touched.
    if (const auto written = files::writeAtomically(*exchangeFile, text); !written)
        throw CliExit{ExitFailure, "cannot write " + *exchangeFile + ": " + written.error()};
    CliContext::printJson({{"records", records.size()}});
    exitCode = ExitOk;
});
} // namespace korvix::cli

} // namespace korvix::cli
