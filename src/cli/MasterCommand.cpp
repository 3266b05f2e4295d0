#include "MasterCommand.h"

#include "ServerAccess.h"

#include "browser/BrowserRefresh.h"
#include "browser/FoundServers.h"
#include "browser/MasterQuery.h"
#include "browser/ServerProbes.h"
#include "core/UdpEndpoint.h"
#include "identity/IpRanges.h"

#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

struct MasterOptions
{
    std::string protocol;
    std::optional<std::string> master;
    bool noProbe = false;
};

nlohmann::json recordJson(const FoundServer& r)
{
    const auto text = [](const std::string& value) { return CliContext::utf8(value); };
    return {{"ip", r.ip},
            {"port", r.port},
            {"protocol", r.protocol},
            {"hostname", text(r.hostname)},
            {"mapname", text(r.mapname)},
            {"clients", text(r.clients)},
            {"maxclients", text(r.maxclients)},
            {"gametype", text(r.gametype)},
            {"pure", text(r.pure)},
            {"maxping", text(r.maxping)},
            {"mod", text(r.mod)},
            {"voice", text(r.voice)},
            {"pswrd", text(r.pswrd)},
            {"answered", r.answered},
            {"ping", r.ping},
            {"country", text(r.country)},
            {"countrycode", text(r.countryCode)}};
}

void runMaster(const MasterOptions& options, const CliContext& context)
{
    const DataFolder folder = context.dataFolder();
    std::vector<MasterAddress> masters;
    std::string source;
    if (options.master) {
        const Peer peer = parseAddress(*options.master);
        masters.push_back({options.protocol, peer.ip, std::to_string(peer.port)});
        source = *options.master;
    } else {
        const auto file = folder.shipped(kMasterTableFile);
        masters = loadMasterTable(file);
        source = file.string();
    }

    // The countries are a nicety: without the ranges table the fields stay empty.
    IpRanges ranges;
    const bool haveRanges = static_cast<bool>(ranges.load(folder.shipped("ipranges.dat"))) && !ranges.empty();
    FoundServerList list;
    ServerProbes probes(list);
    UdpEndpoint endpoint(8192);
    const RefreshResult result = refreshFoundServers(list, probes, endpoint, masters, options.protocol,
                                                     haveRanges ? &ranges : nullptr, !options.noProbe);
    switch (result.outcome) {
    case RefreshOutcome::NoMaster:
        throw CliExit{ExitFailure, "no master server for protocol " + options.protocol + " in " + source};
    case RefreshOutcome::NoAnswer:
        throw CliExit{ExitNegative, "master server of " + source + " did not answer"};
    case RefreshOutcome::Stopped:
        throw CliExit{ExitFailure, "the master query was stopped"};
    case RefreshOutcome::Started:
        break;
    }
    if (result.cut)
        std::cerr << "korvix2-cli: the master's list was cut at " << result.servers
                  << " servers: it sent more packets, servers or time than a master needs\n";
    probes.wait();
    nlohmann::json out = nlohmann::json::array();
    for (const auto& record : list.snapshot())
        out.push_back(recordJson(record));
    CliContext::printJson(out);
}

} // namespace

void addMasterCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto options = std::make_shared<MasterOptions>();
    auto* command = app.add_subcommand("master", "The servers a master server lists, each asked for its details");
    command->add_option("--protocol", options->protocol, "Protocol number (118, 117, 115 CoD2; 22 UO; 6 CoD1)")
        ->required();
    command->add_option("--master", options->master, "HOST:PORT of the master (default: masterservers.txt)");
    command->add_flag("--no-probe", options->noProbe, "List the addresses without asking the servers");
    command->callback([options, &context, &exitCode] {
        runMaster(*options, context);
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
