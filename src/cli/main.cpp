// korvix2-cli: scripting front end over the same libraries as the GUI.
#include "CliContext.h"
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
    {{"master"}, addMasterCommand},
    {{"join"}, addJoinCommand},
    {{"keygen", "release"}, addSigningCommands},
};

// A script may run one short command hundreds of times, so only the group of the command named on the
// line is declared; the help, a missing or an unknown command get all of them.
std::vector<AddCommands> commandsToDeclare(int argc, char** argv)
{
    std::string_view word;
    for (int i = 1; i < argc && word.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            break;
        if (arg == "--data-dir" || arg == "--trace")
            ++i;
        else if (!arg.starts_with('-'))
            word = arg;
    }
    std::vector<AddCommands> all;
    for (const auto& group : kCommandGroups) {
        for (const auto candidate : group.words) {
            if (candidate == word)
                return {group.add};
        }
        all.push_back(group.add);
    }
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    CliContext context;
    int exitCode = ExitOk;
    CLI::App app{"Korvix2 command-line tool: query and administer Call of Duty servers", "korvix2-cli"};
    app.set_version_flag("--version", KORVIX2_VERSION);
    app.add_option("--data-dir", context.dataDirOption,
                   "Data folder (default $KORVIX2_DATA_DIR or ~/.local/share/Korvix2)");
    app.add_option("--trace", context.traceFile, "Write the diagnostic trace to FILE");
    app.require_subcommand(1);
    app.parse_complete_callback([&context] {
        if (context.traceFile)
            korvix::trace::open(*context.traceFile);
        else
            korvix::trace::openFromEnvironment();
    });

    for (const AddCommands add : commandsToDeclare(argc, argv))
        add(app, context, exitCode);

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
