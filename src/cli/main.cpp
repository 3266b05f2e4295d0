// korvix2-cli: scripting front end over the same libraries as the GUI.
#include "CliContext.h"
#include "CompletionCommand.h"
#include "FindCommand.h"
#include "HistoryCommands.h"
#include "WatchCommands.h"
#include "IdentityCommands.h"
#include "JoinServerCommand.h"
#include "MaskCommands.h"
#include "MasterCommand.h"
#include "PlayerCommands.h"
#include "QueryCommands.h"
#include "RotationCommands.h"
#include "ServersCommand.h"
#include "SigningCommands.h"

#include "storage/Trace.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string_view>

using namespace korvix::cli;

namespace {

using AddCommands = void (*)(CLI::App&, CliContext&, int&);

// Ties the first words of a command line to the function that declares those commands. The list of
// words does not own its elements, so groups belong in a static table like the one below. A
// command left out of words still works, but makes each of its runs declare all groups; a command
// listed under the wrong group is not found.
struct CommandGroup
{
    std::initializer_list<std::string_view> words;
    AddCommands add;
};

// Every command in the order the help lists them, with the function that declares it.
const CommandGroup kCommandGroups[] = {
    {{"servers"}, addServersCommand},
    {{"status", "rcon", "players", "maps", "get", "cfgs"}, addQueryCommands},
    {{"kick", "ban", "tempban", "say", "tell", "actions"}, addPlayerCommands},
    {{"map", "rotation"}, addRotationCommands},
    {{"country", "guids"}, addIdentityCommands},
    {{"mask", "addr"}, addMaskCommands},
    {{"history"}, addHistoryCommands},
    {{"watch"}, addWatchCommands},
    {{"master"}, addMasterCommand},
    {{"find"}, addFindCommand},
    {{"join"}, addJoinCommand},
    {{"keygen", "release"}, addSigningCommands},
};

// A script may run one short command hundreds of times, so only the group of the command named on the
// line is declared; the help, a missing or an unknown command get all of them.
std::vector<AddCommands> commandsToDeclare(int argc, char** argv)
{
    // Stays empty when the line names no command. An empty word matches no group, which leads to
    // the full set below.
    std::string_view word;
    for (int i = 1; i < argc && word.empty(); ++i) {
        const std::string_view arg = argv[i];
        // Reached only while no command has been found, so the help then covers all groups. In
        // "servers --help" the word is already servers, and only that group is declared.
        if (arg == "--help" || arg == "-h")
            break;
        // These options take the next argument as their value, which must not be mistaken for the
        // command: "--trace join servers list" would otherwise declare only join, and servers
        // would be unknown. A new global option with a separate value has to be added here. The
        // form --trace=FILE is one argument and needs no skip.
        if (arg == "--data-dir" || arg == "--trace")
            ++i;
        else if (!arg.starts_with('-'))
            word = arg;
    }
    std::vector<AddCommands> all;
    for (const auto& group : kCommandGroups) {
        for (const auto candidate : group.words) {
            // The first match returns at once with a single function, and what has been collected
            // in all until then is dropped.
            if (candidate == word)
                return {group.add};
        }
        all.push_back(group.add);
    }
    return all;
}

// The rules every command shares; README.md's command line section says the same.
constexpr const char* kHelpFooter = R"(Exit codes (the same for every command):
  0  the server (or the data folder) did what was asked
  1  the server did not answer, refused the password or the command (its words on stderr),
     or nothing matched / nothing was found
  2  usage error: a wrong option, number, address or text; nothing was sent
  3  a local file is damaged or cannot be read or written

rcon password, the first of: --password-file FILE (its first line), --saved (the password stored
for that address in the data folder's servers.cfg), the environment variable KORVIX2_RCON_PASSWORD.
It is never taken from the command line, and never printed.

Numbers (slots, indexes, GUIDs, ports, --timeout, --attempts) are decimal: 010 is ten.
Texts are UTF-8 here and Windows-1252 for the games; a character the games cannot hold is refused.
Reading commands (status, players, maps, get, cfgs, rotation) give up on a dead server after
--attempts (default 2) of --timeout ms (default 2000); commands that change something retry as the
window does (default 22 attempts) and say on stderr when they have waited 5 s.

Masks (mask MASK TEXT): literal text, * for any text, @{...} captures what its part matches,
[?.] is exactly one ".", [1-5:09] one to five digits, [(n;0;255);1-3:09] one to three digits
from 0 to 255. Examples:
  korvix2-cli mask '*:@{[1-5:09]}' 'server 1.2.3.4:28960'     captures "28960"
  korvix2-cli mask 'mp_@{*}' 'mp_toujane'                      captures "toujane"

GUID exchange files (guids import/export, .gid): one player per line, the six-character GUID, a blank,
the name. export writes UTF-8; import reads UTF-8, or Windows-1252 when the file is not UTF-8
(as the window writes it). Lines without a six-character GUID are skipped.

A TEXT argument of addr, mask and servers add may be "-": the text is read from standard input.
Global options (--data-dir, --trace) may stand before or after the command.)";

} // namespace

int main(int argc, char** argv)
{
    CliContext context;
    int exitCode = ExitOk;
    CLI::App app{"Korvix2 command-line tool: query and administer Call of Duty servers", "korvix2-cli"};
    app.set_version_flag("--version", KORVIX2_VERSION);
    app.footer(kHelpFooter);
    // --data-dir and --trace are taken after the command's own words too.
    app.fallthrough();
    app.add_option("--data-dir", context.dataDirOption,
                   "Data folder (default $KORVIX2_DATA_DIR or ~/.local/share/Korvix2)");
    app.add_option("--trace", context.traceFile, "Write the diagnostic trace to FILE");
    app.require_subcommand(1);
    app.parse_complete_callback([&context] {
        if (!context.traceFile) {
            korvix::trace::openFromEnvironment();
        } else if (!korvix::trace::open(*context.traceFile)) {
            // A trace asked for and not written would be missed exactly when it is needed.
            throw CliExit{ExitFailure, "cannot write the trace file " + *context.traceFile + "; nothing was done"};
        }
    });

    for (const AddCommands add : commandsToDeclare(argc, argv))
        add(app, context, exitCode);
    // Declared for every run: named on the line, it is no group's word, so every group is declared.
    addCompletionCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        std::cerr << "korvix2-cli: " << e.what() << '\n';
        return ExitUsage;
    } catch (const CliExit& e) {
        if (!e.message.empty())
            std::cerr << "korvix2-cli: " << e.message << '\n';
        return e.code;
    } catch (const std::exception& e) {
        std::cerr << "korvix2-cli: " << e.what() << '\n';
        return ExitFailure;
    }
    return exitCode;
}
