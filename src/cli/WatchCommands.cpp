#include "WatchCommands.h"

#include "history/HistoryText.h"
#include "history/SqliteHistory.h"
#include "history/WatchMatcher.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

using namespace korvix::history;

// The store of the data folder; `create`: a new one where there is none (adding an entry), else
// nothing to read without the file.
std::unique_ptr<PlayerHistory> openStore(const CliContext& context, bool create)
{
    const auto file = context.readingFolder().file(kHistoryFileName);
    std::error_code ec;
    if (!create && !std::filesystem::exists(file, ec))
        return nullptr;
    std::string notice;
    auto store = openSqliteHistory(file, &notice);
    if (!notice.empty())
        std::cerr << "korvix2-cli: " << notice << '\n';
    if (!store)
        throw CliExit{ExitFailure, store.error()};
    if (!(*store)->watchList())
        throw CliExit{ExitFailure, "the player history " + file.string() + " keeps no watch list"};
    return std::move(store).value();
}

// Who added an entry from here: the tool and the login name, as the window's entries name the user.
std::string addedBy()
{
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        user = pw->pw_name;
    else if (const char* name = std::getenv("USER"))
        user = name;
    return user.empty() ? std::string("korvix2-cli") : "korvix2-cli (" + user + ")";
}

nlohmann::json entryJson(const WatchEntry& e)
{
    return {{"id", e.id},
            {"kind", kindWord(e.kind)},
            {"value", CliContext::utf8(e.value)},
            {"note", CliContext::utf8(e.note)},
            {"addedby", CliContext::utf8(e.addedBy)},
            {"added", isoTimeUtc(e.added)}};
}

} // namespace

void addWatchCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    struct Args
    {
        std::string guid;
        std::string name;
        std::string address;
        std::string note;
        std::string id;
    };
    auto args = std::make_shared<Args>();
    auto* watch = app.add_subcommand("watch", "The watch list: players the running program alerts on as soon as "
                                              "they appear on a polled server");
    watch->require_subcommand(1);

    auto* add = watch->add_subcommand("add", "Watch a GUID, a name pattern or an address; prints the new entry");
    auto* byGuid = add->add_option("--guid", args->guid, "The player's GUID");
    auto* byName =
        add->add_option("--name", args->name, "A name pattern: colour codes and case ignored, * for any characters");
    auto* byAddress = add->add_option("--address", args->address, "An IPv4 address or a range such as 81.2.0.0/16");
    byGuid->excludes(byName, byAddress);
    byName->excludes(byAddress);
    add->add_option("--note", args->note, "Why he is watched; shown in the alert (- reads it from standard input)");
    add->callback([args, byGuid, byName, byAddress, &context, &exitCode] {
        WatchEntry entry;
        if (byGuid->count() > 0) {
            entry.kind = WatchEntry::Kind::Guid;
            entry.value = args->guid;
        } else if (byName->count() > 0) {
            entry.kind = WatchEntry::Kind::Name;
            entry.value = CliContext::gameText(args->name, "--name");
        } else if (byAddress->count() > 0) {
            entry.kind = WatchEntry::Kind::Address;
            entry.value = args->address;
        } else {
            throw CliExit{ExitUsage, "watch add needs --guid, --name or --address"};
        }
        if (auto refused = checkWatchValue(entry.kind, entry.value))
            throw CliExit{ExitUsage, *refused};
        if (!args->note.empty())
            entry.note = CliContext::gameText(CliContext::argumentText(args->note), "--note");
        entry.addedBy = addedBy();
        entry.added = secondsNow();
        auto store = openStore(context, true);
        auto stored = store->watchList()->addEntry(entry);
        if (!stored)
            throw CliExit{ExitFailure, stored.error()};
        CliContext::printJson(entryJson(*stored));
        exitCode = ExitOk;
    });

    auto* list = watch->add_subcommand("list", "The entries, oldest first, as JSON");
    list->callback([&context, &exitCode] {
        nlohmann::json out = nlohmann::json::array();
        if (auto store = openStore(context, false)) {
            auto entries = store->watchList()->entries();
            if (!entries)
                throw CliExit{ExitFailure, entries.error()};
            for (const auto& e : *entries)
                out.push_back(entryJson(e));
        }
        CliContext::printJson(out);
        exitCode = ExitOk;
    });

    auto* remove = watch->add_subcommand("remove", "Remove an entry by the id `watch list` shows; exit 1 when "
                                                   "there was none");
    remove->add_option("ID", args->id, "The entry's id")->required();
    remove->callback([args, &context, &exitCode] {
        const WatchId id = CliContext::decimal(args->id, "ID", 1, INT64_MAX);
        auto store = openStore(context, false);
        if (!store)
            throw CliExit{ExitNegative, "there is no watch list in this data folder"};
        auto removed = store->watchList()->removeEntry(id);
        if (!removed)
            throw CliExit{ExitFailure, removed.error()};
        if (!*removed)
            throw CliExit{ExitNegative, "there is no watch list entry " + std::to_string(id)};
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
