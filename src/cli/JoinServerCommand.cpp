/*
 * Starts the game on one server from the command line, after checking everything that could make
 * the start fail. The callback reads config.cfg first, because the language of the messages and
 * the paths of the games both come from it, then builds a JoinRequest and passes it to joinServer.
 * A ping to the folder's owner decides who writes the name and password histories: this run while
 * it holds the lock, otherwise the running program through handHistoryOver. Failed checks throw
 * CliExit, while trouble with the history files is only reported on stderr.
 */
#include "JoinServerCommand.h"

#include "ServerAccess.h"

#include "core/FolderRequests.h"
#include "launcher/GameLauncher.h"
#include "settings/IniFile.h"
#include "settings/LanguageTable.h"
#include "settings/ProgramSettings.h"
#include "settings/WineRegistry.h"
#include "storage/FolderOwner.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

struct JoinOptions : ServerOptions
{
    std::optional<std::string> name;
    std::optional<std::string> joinPasswordFile;
    std::optional<int> protocol;
};

// The launcher's initial name, used until a join has stored one.
constexpr std::string_view kDefaultName = "^9Kor^1vix^42 ^3User";

// The join's messages speak the language the window speaks: German unless the language file chosen in
// the settings says otherwise, as the window's built-in texts are German.
bool speaksGerman(const DataFolder& folder, const ProgramSettings& settings)
{
    // languageIndex is a position in this list, so it has a meaning only for the order
    // listLanguageFiles gives. With two files, 0 and 1 pick one of them, while -1 or 2 falls back
    // to German, as does a file that cannot be loaded.
    const auto languages = listLanguageFiles(folder.dir());
    if (settings.languageIndex < 0 || static_cast<std::size_t>(settings.languageIndex) >= languages.size())
        return true;
    LanguageTable table;
    if (!table.load(folder.dir() / languages[static_cast<std::size_t>(settings.languageIndex)]))
        return true;
    // A language file without this entry counts as German too, through the "de" passed along.
    return table.lookup("languageprefix", "de") == "de";
}

// One flag, set once from speaksGerman, decides the language of all these messages. Each method
// builds its text from the values at hand.
struct JoinTexts
{
    bool german = true;

    // Both texts are complete before one is chosen, so building the unused one must be as valid as
    // building the other.
    std::string pick(const std::string& english, const std::string& deutsch) const
    {
        return german ? deutsch : english;
    }
    std::string unknownProtocol(int protocol) const
    {
        const std::string known = " (6, 5 CoD1; 22, 21 UO; 118, 117, 115 CoD2)";
        return pick("protocol " + std::to_string(protocol) + " is no game version Korvix2 can start" + known,
                    "Protokoll " + std::to_string(protocol) + " ist keine Spielversion, die Korvix2 starten kann" +
                        known);
    }
    // An empty path means none was ever set, any other path that it points to no file. The user
    // has to do something different in each case, but in the same place, so both texts end in the
    // same hint.
    std::string noProgram(std::string_view version, const std::string& path) const
    {
        const std::string where = pick(
            " in Korvix2's settings, \"Paths to the Call of Duty versions for joining servers\" (config.cfg, "
            "[CodExePath])",
            " in den Einstellungen von Korvix2, \"Pfade zu den Call of Duty Versionen f\u00fcr den Serverbeitritt\" "
            "(config.cfg, [CodExePath])");
        if (path.empty())
            return pick("no game program is set for " + std::string(version) + "; set its path" + where,
                        "F\u00fcr " + std::string(version) + " ist kein Spielprogramm festgelegt; den Pfad eintragen" +
                            where);
        return pick("the game program for " + std::string(version) + " is not at " + path + "; correct its path" +
                        where,
                    "Das Spielprogramm f\u00fcr " + std::string(version) + " ist nicht unter " + path +
                        "; den Pfad korrigieren" + where);
    }
    // The launcher's message arrives in German. For English, a message with the known beginning
    // keeps only its reason, the rest of its first line, and gets an English frame. A message that
    // begins differently is passed on untouched, since nothing is known about its form.
    std::string notStarted(const std::string& launcherMessage) const
    {
        constexpr std::string_view start = "Das Spiel konnte nicht gestartet werden: ";
        if (german || !launcherMessage.starts_with(start))
            return launcherMessage;
        // The known beginning holds no line break, so a break that is found lies behind it and the
        // subtraction cannot go below zero. Without a break, find returns npos, the length stays
        // huge and substr stops at the end of the text.
        const std::string reason = launcherMessage.substr(start.size(), launcherMessage.find('\n') - start.size());
        return "the game could not be started: " + reason +
               "; the program that starts it is set in Korvix2's settings, \"Start with\" (config.cfg, [Start] runner)";
    }
    std::string breaksArguments(const char* what) const
    {
        return pick(std::string(what) + " holds a quote or a control character, which would change the game's start "
                                        "parameters; the game was not started",
                    std::string(what) + " enth\u00e4lt ein Anf\u00fchrungszeichen oder ein Steuerzeichen, das die "
                                        "Startparameter des Spiels ver\u00e4ndern w\u00fcrde; das Spiel wurde nicht "
                                        "gestartet");
    }
};

// The version as the settings' table of game paths shows it: "COD2(118) 1.3".
std::string versionName(int protocol)
{
    // A protocol without a row in the version table is shown as its bare number.
    const GameVersion* row = gameVersion(protocol);
    return row ? std::string(row->label) + " " + std::string(row->version) : std::to_string(protocol);
}

// A quote or control character would end an argument of the game's command line early.
bool breaksArguments(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a letter such as 0xFC would be -4 and so fall below 0x20. The
        // unsigned value keeps the accented letters of the 8-bit text allowed.
        const auto b = static_cast<unsigned char>(c);
        return c == '"' || b < 0x20 || b == 0x7F;
    });
}

ProgramSettings storedSettings(const DataFolder& folder)
{
    IniFile config;
    const auto loaded = config.load(folder.file("config.cfg"));
    // Only these two states end the join. In any other state the settings are filled from what
    // config then holds, together with the Wine registry defaults.
    if (loaded.state == IniFile::LoadState::Unreadable || loaded.state == IniFile::LoadState::Damaged)
        throw CliExit{ExitFailure, "config.cfg could not be read: " + loaded.error};
    ProgramSettings settings;
    // Read only: the window owns config.cfg and writes it at its end.
    settings.loadSettings(config, readWineRegistryDefaults(defaultWinePrefix()));
    return settings;
}

// Runs only when --protocol is missing. The query needs no rcon password, so the server is made
// with an empty one. A server that stays silent can still be joined by naming its protocol, which
// the error tells the user.
int askProtocol(const Peer& peer, const ServerOptions& options)
{
    auto server = makeServer(peer, {});
    UdpEndpoint endpoint;
    if (!queryStatus(endpoint, *server, exchangeContext(options)))
        throw CliExit{ExitNegative, peer.address() + " does not answer; give its protocol with --protocol"};
    return server->read([](const ServerState& s) { return s.status.protocol; });
}

// The names the join used, to the running program; to the files when it has ended meanwhile.
Result<void> handHistoryOver(const DataFolder& folder, const JoinOutcome& outcome)
{
    FolderRequest request;
    request.command = "join-history";
    request.name = outcome.name;
    request.secret = outcome.password;
    auto turn = reachFolderOwner(folder.dir(), encodeRequest(request));
    if (!turn)
        return Result<void>::failure(turn.error());
    // An answer means a running program took the request, and its exit code tells whether it
    // stored the names. An answer that cannot be decoded counts as a failure as well.
    if (turn->answer) {
        const auto answer = decodeAnswer(*turn->answer);
        if (!answer || answer->exitCode != ExitOk)
            return Result<void>::failure(answer ? answer->message : answer.error());
        return {};
    }
    // Loaded afresh rather than taken from the caller, because the program that has ended may have
    // changed the files in the meantime. turn stays in scope until the return, so the folder
    // remains held from the load to the save.
    JoinHistory history = JoinHistory::load(folder.dir());
    history.rememberPassword(request.secret);
    history.rememberName(request.name);
    return history.save(folder.dir());
}

// argv begins with the program itself, followed by its arguments in their order, as a process
// would see them.
nlohmann::json shownStart(const ProgramStart& start)
{
    nlohmann::json argv = nlohmann::json::array();
    argv.push_back(start.program);
    for (const auto& argument : start.arguments)
        argv.push_back(argument);
    return {{"argv", argv}, {"cwd", start.workingFolder.string()}};
}

} // namespace

void addJoinCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    // The parser writes into these options and the callback reads them after this function has
    // returned, so they are shared. context and exitCode are captured by reference and must
    // outlive the parsing.
    auto o = std::make_shared<JoinOptions>();
    CLI::App* cmd = app.add_subcommand("join", "Start the game on a server as \"Server betreten\" does");
    cmd->add_option("address", o->address, "HOST:PORT")->required();
    cmd->add_option("--name", o->name, "Player name (default: the last one used, from names.txt)");
    cmd->add_option("--password-file", o->joinPasswordFile, "Read the join password from the first line of FILE");
    // The limits 1 to 65535 keep the cast to int lossless.
    addDecimalOption(
        cmd, "--protocol", [o](long long value) { o->protocol = static_cast<int>(value); }, 1, 65535,
        "Protocol of the server (default: asked with a status query)");
    addCommonOptions(cmd, *o, Use::Read);
    cmd->callback([&context, &exitCode, o] {
        const Peer peer = parseAddress(o->address);
        const DataFolder folder = context.dataFolder();
        if (std::string error; !folder.ensureExists(&error))
            throw CliExit{ExitFailure, "the data folder cannot be made: " + error};
        const ProgramSettings settings = storedSettings(folder);

        const JoinTexts texts{speaksGerman(folder, settings)};

        JoinRequest request;
        if (o->name) {
            // Converted before the check, so that the bytes tested are the ones the game will get.
            request.name = CliContext::gameText(*o->name, "--name");
            if (breaksArguments(request.name))
                throw CliExit{ExitUsage, texts.breaksArguments("--name")};
        }
        if (o->joinPasswordFile) {
            request.password = CliContext::readPasswordFile(*o->joinPasswordFile);
            if (breaksArguments(request.password))
                throw CliExit{ExitUsage, texts.breaksArguments("the password")};
        }
        // Asked only after the name and password have passed, so a wrong command line costs no
        // query.
        request.protocol = o->protocol ? *o->protocol : askProtocol(peer, *o);
        request.ip = peer.ip;
        request.port = peer.port;
        const auto program = settings.exePathFor(request.protocol);
        // No value means the protocol is unknown; an empty path, handled next, means a known
        // version whose program is not set.
        if (!program)
            throw CliExit{ExitNegative, texts.unknownProtocol(request.protocol)};
        // The form with an error code does not throw, so a path that cannot be examined is
        // reported like a missing program.
        if (std::error_code ec; program->empty() || !std::filesystem::is_regular_file(*program, ec))
            throw CliExit{ExitNegative, texts.noProgram(versionName(request.protocol), *program)};

        // The histories belong to the running program when there is one; else this run holds the
        // folder while it writes them.
        auto turn = reachFolderOwner(folder.dir(), encodeRequest(FolderRequest::named("ping")));
        // turn lives until the callback ends, so a lock taken by the ping still covers the files
        // joinServer writes.
        if (!turn)
            throw CliExit{ExitFailure, turn.error() + "; the game was not started"};
        JoinHistory history = JoinHistory::load(folder.dir());
        // The last entry is the name used most recently; an empty history gives the default name.
        if (!o->name)
            request.name = history.names().empty() ? std::string(kDefaultName) : history.names().back();

        JoinEnvironment environment;
        environment.dataFolder = folder.dir();
        // Without the lock the files belong to another program, and joinServer must leave them
        // alone.
        environment.saveHistory = turn->lock.held();
        environment.recordOnlyStarted = true;
        environment.tell = [&texts](const std::string& message) {
            std::cerr << "korvix2-cli: " << CliContext::utf8(texts.notStarted(message)) << '\n';
        };
        JoinOutcome outcome = joinServer(request, settings, history, environment);
        // Handed over only once there is a game. A failure here cannot undo the start, so it joins
        // the other file errors.
        if (!environment.saveHistory && outcome.game) {
            if (const auto handed = handHistoryOver(folder, outcome); !handed)
                outcome.fileErrors.push_back("the name and password histories: " + handed.error());
        }
        for (const auto& error : outcome.fileErrors)
            std::cerr << "korvix2-cli: " << error << '\n';
        // Without a start there is nothing to show: stdout stays empty and the exit code alone
        // tells the result.
        if (!outcome.shownGame) {
            exitCode = ExitNegative;
            return;
        }
        // The arguments as started, but with the password hidden.
        CliContext::printJson(shownStart(*outcome.shownGame));
    });
}

} // namespace korvix::cli
