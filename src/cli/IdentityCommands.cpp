#include "IdentityCommands.h"

#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"

#include <memory>

namespace korvix::cli {
namespace {

std::vector<GuidRecord> loadGuids(const CliContext& context)
{
    GuidDatabase guids;
    const auto loaded = guids.load(context.dataFolder().file("guids.dat"));
    if (!loaded.ok)
        throw CliExit{ExitFailure, "cannot read the GUID database: " + loaded.error};
    return guids.records();
}

nlohmann::json guidJson(const GuidRecord& r)
{
    return {{"guid", r.guid}, {"name", CliContext::utf8(r.name)}};
}

} // namespace

void addIdentityCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    auto ip = std::make_shared<std::string>();
    auto* country = app.add_subcommand("country", "The country of an IPv4 address from the shipped ranges");
    country->add_option("IP", *ip, "dotted IPv4 address")->required();
    country->callback([ip, &context, &exitCode] {
        IpRanges ranges;
        const auto file = context.dataFolder().shipped("ipranges.dat");
        if (const auto loaded = ranges.load(file); !loaded)
            throw CliExit{ExitFailure, "cannot read " + file.string() + ": " + loaded.error()};
        if (ranges.empty())
            throw CliExit{ExitFailure, "no address ranges at " + file.string()};
        const auto number = IpRanges::addressNumber(*ip);
        if (!number)
            throw CliExit{ExitUsage, "\"" + *ip + "\" is not a dotted IPv4 address"};
        const int index = ranges.GetRangesIndexFromIP(*ip);
        const IpRangeRecord& rec = ranges[static_cast<std::size_t>(index)];
        CliContext::printJson({{"index", index}, {"code", CliContext::utf8(rec.countryCode)},
                               {"name", CliContext::utf8(rec.countryName)}});
        // Index 0 is also the answer when no range holds the address.
        const bool matched = rec.start <= *number && *number <= rec.end;
        exitCode = matched ? ExitOk : ExitNegative;
    });

    auto* guids = app.add_subcommand("guids", "The player GUID database of the data folder");
    guids->require_subcommand(1);
    guids->add_subcommand("list", "Every GUID with its remembered name")->callback([&context, &exitCode] {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : loadGuids(context))
            out.push_back(guidJson(r));
        CliContext::printJson(out);
        exitCode = ExitOk;
    });
    auto guid = std::make_shared<std::int32_t>(0);
    auto* lookup = guids->add_subcommand("lookup", "The name remembered for one GUID");
    lookup->add_option("GUID", *guid)->required();
    lookup->callback([guid, &context, &exitCode] {
        for (const auto& r : loadGuids(context)) {
            if (r.guid == *guid) {
                CliContext::printJson(guidJson(r));
                exitCode = ExitOk;
                return;
            }
        }
        throw CliExit{ExitNegative, "GUID " + std::to_string(*guid) + " is not in the database"};
    });
}

} // namespace korvix::cli
