#include "FolderWrites.h"

#include "storage/FolderOwner.h"

namespace korvix::cli {

void writeInFolder(const CliContext& context, const FolderRequest& request, int& exitCode,
                   const std::function<void()>& here)
{
    const DataFolder folder = context.dataFolder();
    if (std::string error; !folder.ensureExists(&error))
        throw CliExit{ExitFailure, "the data folder cannot be made: " + error};
    auto turn = reachFolderOwner(folder.dir(), encodeRequest(request));
    if (!turn)
        throw CliExit{ExitFailure, turn.error() + "; nothing was changed"};
    if (!turn->answer) {
        here(); // the lock is held until the turn ends, after the files are written
        return;
    }
    const auto answer = decodeAnswer(*turn->answer);
    if (!answer)
        throw CliExit{ExitFailure, "the running Korvix2 gave an answer this program does not understand"};
    if (!answer->output.empty()) {
        const auto output = nlohmann::json::parse(answer->output, nullptr, false);
        if (!output.is_discarded())
            CliContext::printJson(output);
    }
    if (answer->exitCode != ExitOk)
        throw CliExit{answer->exitCode, answer->message};
    exitCode = ExitOk;
}

} // namespace korvix::cli
