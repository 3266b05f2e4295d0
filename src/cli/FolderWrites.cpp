/*
 * Carries out a change to the data folder in one of two places: in the program that already owns
 * the folder, reached over a local socket, or in this process under the folder's lock. The request
 * is encoded once and offered to the owner; a decoded answer becomes this command's output and
 * exit code, and `here` runs only when no owner answered.
 */
#include "FolderWrites.h"

#include "storage/FolderOwner.h"

#include <iostream>

namespace korvix::cli {

namespace {

// The running program's answer: its output on stdout, its exit code and message.
void printAnswer(const std::string& line, int& exitCode)
{
    const auto answer = decodeAnswer(line);
    if (!answer)
        throw CliExit{ExitFailure, "the running Korvix2 gave an answer this program does not understand"};
    // Printed before the exit code is looked at, so a refused request still shows its output. Text
    // that is not JSON is skipped without an error.
    if (!answer->output.empty()) {
        const auto output = nlohmann::json::parse(answer->output, nullptr, false);
        if (!output.is_discarded())
            CliContext::printJson(output);
    }
    if (answer->exitCode != ExitOk)
        throw CliExit{answer->exitCode, answer->message};
    if (!answer->message.empty())
        std::cerr << "korvix2-cli: " << answer->message << '\n';
    exitCode = ExitOk;
}

} // namespace

void writeInFolder(const CliContext& context, const FolderRequest& request, int& exitCode,
                   const std::function<void()>& here, const std::function<void()>& prepare)
{
    const DataFolder folder = context.dataFolder();
    if (std::string error; !folder.ensureExists(&error))
        throw CliExit{ExitFailure, "the data folder cannot be made: " + error};
    const std::string line = encodeRequest(request);
    if (prepare) {
        const auto asked = localchannel::ask(folder.file(FolderLock::kSocketFile), line, std::chrono::seconds(30));
        if (asked.reach == localchannel::Reach::Failed)
            throw CliExit{ExitFailure, asked.error + "; nothing was changed"};
        // The owner is asked again below even after prepare() has run, because a program may have
        // started meanwhile; its answer is then used and `here` is not called.
        if (asked.reach == localchannel::Reach::NoListener)
            prepare();
        else
            return printAnswer(asked.answer, exitCode);
    }
    auto turn = reachFolderOwner(folder.dir(), line);
    if (!turn)
        throw CliExit{ExitFailure, turn.error() + "; nothing was changed"};
    if (!turn->answer) {
        here(); // the lock is held until the turn ends, after the files are written
        return;
    }
    printAnswer(*turn->answer, exitCode);
}

} // namespace korvix::cli
