/*
 * Asks a master server for its list, probes the listed servers unless told not to, and prints the
 * records as JSON. refreshFoundServers fills the shared list and starts the probes, whose workers
 * add the answers; the snapshot must wait for them, or late answers would be missing. When
 * streaming, the answer hook prints a record at once and marks its row in printed, and a last pass
 * prints the unmarked rows. One mutex guards both that table and the output.
 */
#include "MasterCommand.h"

#include "JsonFields.h"
#include "ServerAccess.h"

#include "browser/BrowserRefresh.h"
#include "browser/FoundServers.h"
#include "browser/MasterQuery.h"
#include "browser/ServerProbes.h"
#include "core/UdpEndpoint.h"
#include "identity/IpRanges.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace korvix::cli {

namespace {

// protocol is text because the master table and the refresh take it as text; the command fills it
// from a number already checked.
struct MasterOptions
{
    std::string protocol;
    std::optional<std::string> master;
    bool noProbe = false;
    bool stream = false;
    int timeoutMs = 3000;
    int attempts = 2;
};

nlohmann::json recordJson(const FoundServer& r)
{
    // The servers' texts are 8-bit while JSON output must be UTF-8, so they are converted here.
    const auto text = [](const std::string& value) { return CliContext::utf8(value); };
    nlohmann::json out = {{"ip", r.ip},
                          {"port", json::number(r.port)},
                          {"protocol", json::number(r.protocol)},
                          {"hostname", text(r.hostname)},
                          {"mapname", text(r.mapname)},
                          {"clients", json::number(r.clients)},
                          {"maxclients", json::number(r.maxclients)},
                          {"gametype", text(r.gametype)},
                          {"pure", json::flag(r.pure)},
                          {"maxping", json::number(r.maxping)},
                          {"mod", json::flag(r.mod)},
                          {"voice", json::flag(r.voice)},
                          {"pswrd", json::flag(r.pswrd)},
                          {"answered", r.answered},
                          {"country", text(r.country)},
                          {"countrycode", json::countryCode(text(r.countryCode))}};
    // Only a ping probe measures one; no number is better than a made-up one.
    if (const auto ping = json::number(r.ping); !ping.is_null())
        out["ping"] = ping;
    return out;
}

// source receives the file or address the masters came from, for the error messages of runMaster.
// With --master the table file is not read, and the one entry carries the protocol asked for.
std::vector<MasterAddress> mastersOf(const MasterOptions& options, const DataFolder& folder, std::string& source)
{
    if (options.master) {
        const Peer peer = parseAddress(*options.master);
        source = *options.master;
        return {{options.protocol, peer.ip, std::to_string(peer.port)}};
    }
    const auto file = folder.shipped(kMasterTableFile);
    source = file.string();
    return loadMasterTable(file);
}

void runMaster(const MasterOptions& options, const CliContext& context)
{
    const DataFolder folder = context.dataFolder();
    std::string source;
    const std::vector<MasterAddress> masters = mastersOf(options, folder, source);

    // The countries are a nicety: without the ranges table the fields stay empty.
    IpRanges ranges;
    // A table that loads but holds no ranges is treated like a missing one: the refresh gets a
    // null pointer.
    const bool haveRanges = static_cast<bool>(ranges.load(folder.shipped("ipranges.dat"))) && !ranges.empty();
    FoundServerList list;
    ProbeTiming timing;
    timing.probeTimeoutMs = std::max(options.timeoutMs, 1);
    ServerProbes probes(list, timing);
    // Streamed, each server is printed as its answer comes; the silent ones follow at the end.
    std::mutex printing;
    std::vector<bool> printed;
    if (options.stream) {
        probes.setAnswerHook([&printing, &printed](std::size_t index, const FoundServer& record) {
            std::lock_guard lock(printing);
            // The mark keeps a second answer from printing the same server again. A row beyond the
            // table is left to the last pass, which prints it.
            if (index < printed.size() && !printed[index]) {
                printed[index] = true;
                CliContext::printJsonLine(recordJson(record));
            }
        });
    }
    UdpEndpoint endpoint(8192);
    RefreshResult result;
    // Only silence is worth another try; any other outcome ends the loop. The option allows no
    // fewer than 1 attempt, so result is always set by a refresh.
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        {
            // The workers start inside the refresh; the table of printed rows must be there first.
            std::lock_guard lock(printing);
            printed.assign(MasterLimits{}.maxServers, false);
        }
        result = refreshFoundServers(list, probes, endpoint, masters, options.protocol, haveRanges ? &ranges : nullptr,
                                     !options.noProbe, options.timeoutMs);
        if (result.outcome != RefreshOutcome::NoAnswer)
            break;
    }
    // NoAnswer at this point means that the last attempt was silent too.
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
    // A cut list is still printed, so this is a warning on stderr and leaves the JSON on stdout
    // intact.
    if (result.cut)
        std::cerr << "korvix2-cli: the master's list was cut at " << result.servers
                  << " servers: it sent more packets, servers or time than a master needs\n";
    probes.wait();
    const auto records = list.snapshot();
    if (options.stream) {
        std::lock_guard lock(printing);
        for (std::size_t i = 0; i < records.size(); ++i) {
            // With three records and marks of true, false, true, only the middle one is printed
            // here. With --no-probe no server is asked, so the servers are left to this pass.
            if (i >= printed.size() || !printed[i])
                CliContext::printJsonLine(recordJson(records[i]));
        }
        // Returning here keeps the array form from being printed after the single lines.
        return;
    }
    nlohmann::json out = nlohmann::json::array();
    for (const auto& record : records)
        out.push_back(recordJson(record));
    CliContext::printJson(out);
}

} // namespace

void addMasterCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto options = std::make_shared<MasterOptions>();
    auto* command = app.add_subcommand("master", "The servers a master server lists, each asked for its details");
    // Going through the number gives the text one form, without leading zeros.
    addDecimalOption(
        command, "--protocol", [options](long long value) { options->protocol = std::to_string(value); }, 1, 65535,
        "Protocol number (118, 117, 115 CoD2; 22, 21 UO; 6, 5 CoD1)")
        ->required();
    command->add_option("--master", options->master, "HOST:PORT of the master (default: masterservers.txt)");
    command->add_flag("--no-probe", options->noProbe, "List the addresses without asking the servers");
    command->add_flag("--stream", options->stream,
                      "One JSON object per line as each server answers, then the silent ones (NDJSON)");
    addDecimalOption(command, "--timeout", options->timeoutMs, 1, 600000,
                     "Milliseconds to wait for the master's reply and for each server's answer (default 3000)");
    addDecimalOption(command, "--attempts", options->attempts, 1, 1000,
                     "Times the master is asked before giving up (default 2)");
    command->callback([options, &context, &exitCode] {
        runMaster(*options, context);
        // Reached only when runMaster returns; its failures leave as CliExit before this.
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
