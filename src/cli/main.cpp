// korvix2-cli: scripting front end over the same libraries as the GUI.
#include "CliContext.h"
#include "IdentityCommands.h"
#include "MaskCommands.h"
#include "QueryCommands.h"
#include "ServersCommand.h"

#include "storage/Trace.h"

#include <CLI/CLI.hpp>

#include <iostream>

using namespace korvix::cli;

int main(int argc, char** argv)
{
    CliContext context;
    int exitCode = ExitOk;
    CLI::App app{"Korvix2 command-line tool: query and administer Call of Duty servers", "korvix2-cli"};
    app.set_version_flag("--version", KORVIX2_VERSION);
    app.add_option("--data-dir", context.dataDirOption, "Data folder (default $KORVIX2_DATA_DIR or ~/.local/share/Korvix2)");
    app.add_option("--trace", context.traceFile, "Write the diagnostic trace to FILE");
    app.require_subcommand(1);
    app.parse_complete_callback([&context] {
        if (context.traceFile)
            korvix::trace::open(*context.traceFile);
        else
            korvix::trace::openFromEnvironment();
    });

    addServersCommand(app, context, exitCode);
    addQueryCommands(app, context, exitCode);
    addIdentityCommands(app, context, exitCode);
    addMaskCommands(app, context, exitCode);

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
