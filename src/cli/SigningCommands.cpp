/*
 * Makes signing key pairs and signs the job list of a release together with the files its upd jobs
 * install. A release run reads the secret key, derives the public key from it, checks the whole
 * job list, and only then writes signatures, each beside its file with .sig added to the name. The
 * first failure throws CliExit and ends the run; signatures written before it stay on disk.
 */
#include "SigningCommands.h"

#include "storage/AtomicFile.h"
#include "storage/TextSplit.h"
#include "updater/ReleaseRules.h"
#include "updater/Signing.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace korvix::cli {
namespace fs = std::filesystem;

namespace {

// Returns the file's bytes unchanged. Whether they form a key shows only when the caller passes
// them to updater::publicKeyOf.
std::string readSecretKey(const std::string& file)
{
    auto bytes = files::readAll(file);
    if (!bytes)
        throw CliExit{ExitFailure, "cannot read the signing key: " + bytes.error()};
    return std::move(*bytes);
}

// The files that the job list's "upd" jobs install, as the updater names them; a job the updater
// would refuse ends the command before anything is signed.
std::vector<std::string> filesToSign(const std::string& jobList, const fs::path& downloads)
{
    std::vector<std::string> lines;
    splitList(lines, jobList, "\n");
    std::vector<std::string> paths;
    for (const auto& line : lines) {
        // Parsed with the updater's own functions, so that this check and the updater cannot
        // disagree about what a line means.
        const updater::Job job = updater::parseJob(line);
        // Must always throw: the code after each call relies on it, for example by dereferencing
        // target once the error case is ruled out.
        const auto refuse = [&line](const std::string& why) {
            throw CliExit{ExitNegative, "the updater would refuse \"" + std::string(trimBlanks(line)) + "\": " + why};
        };
        if (job.kind == "upd") {
            if (job.argument.empty())
                refuse("no file named");
            // The target is a path relative to the downloads folder. It is returned in that form
            // because the signature covers the relative name, not the local folder.
            const auto target = updater::jobTarget(job.argument);
            if (!target)
                refuse(target.error());
            std::error_code ec;
            const fs::path file = downloads / *target;
            // A missing file is a local problem and gives exit 3, while a breach of the updater's
            // rules gives exit 1.
            if (!fs::is_regular_file(file, ec))
                throw CliExit{ExitFailure, "cannot read " + file.string() + ": not a file"};
            // A file of exactly kMaxFileBytes passes. If the size cannot be read, file_size
            // returns the largest possible value, so the file is refused here as well.
            if (fs::file_size(file, ec) > updater::kMaxFileBytes)
                refuse("larger than " + std::to_string(updater::kMaxFileBytes) + " bytes");
            // Two upd jobs may name the same file; it is listed once, at its first place, and so
            // signed once.
            if (std::find(paths.begin(), paths.end(), *target) == paths.end())
                paths.push_back(*target);
        } else if (job.kind == "del" && !job.argument.empty()) {
            // A del job has nothing to sign, but a target the updater would refuse still ends the
            // command. Without an argument the line passes unchecked, as does an end job without
            // one.
            if (const auto target = updater::jobTarget(job.argument); !target)
                refuse(target.error());
        } else if (job.kind == "end" && !job.argument.empty()) {
            if (const auto program = updater::endTarget(job.argument); !program)
                refuse(program.error());
        } else if (!job.kind.empty() && job.kind != "upd" && job.kind != "del" && job.kind != "end") {
            // Only a warning: the line stays in the job list and is covered by its signature.
            // Lines with an empty kind pass without a word.
            std::cerr << "korvix2-cli: ignored by the updater: " << trimBlanks(line) << '\n';
        }
    }
    return paths;
}

// Takes the signing result as it comes, so a failed signature is reported before the target file
// is touched. The path is printed after the write, which makes stdout the list of signatures
// actually written.
void writeSignature(const fs::path& path, const Result<std::string>& signature)
{
    if (!signature)
        throw CliExit{ExitFailure, signature.error()};
    if (auto written = files::writeAtomically(path, *signature); !written)
        throw CliExit{ExitFailure, "cannot write " + path.string() + ": " + written.error()};
    std::cout << path.string() << '\n';
}

} // namespace

// The context is unnamed because these commands do not use the data folder; the parameter is there
// to fit the command table in main.cpp.
void addSigningCommands(CLI::App& app, CliContext&, int& exitCode)
{
    struct Args
    {
        std::string secretFile;
        std::string releaseDir;
        int version = 0;
    };
    // Both commands bind --secret to the same field. That works because the app requires exactly
    // one command per run.
    auto args = std::make_shared<Args>();

    auto* keygen = app.add_subcommand("keygen", "Make an update-signing key pair: the secret key into FILE "
                                                "(mode 0600), the public key printed in base64");
    keygen->add_option("--secret", args->secretFile, "Where the secret key goes; an existing file is kept")->required();
    keygen->callback([args, &exitCode] {
        std::error_code ec;
        // Checked before a pair is made: whoever holds the old public key could not verify
        // signatures made with a new secret key.
        if (std::filesystem::exists(args->secretFile, ec))
            throw CliExit{ExitFailure, args->secretFile + " exists; a signing key is never overwritten"};
        auto pair = updater::generateKeyPair();
        if (!pair)
            throw CliExit{ExitFailure, pair.error()};
        // The secret key is stored first, so a public key is never printed without its secret half
        // on disk. Mode 0600 lets only the owner read it.
        if (auto written = files::writeAtomically(args->secretFile, pair->secretKey, 0600); !written)
            throw CliExit{ExitFailure, "cannot write the signing key: " + written.error()};
        std::cout << "secret key: " << args->secretFile << "\n"
                  << "public key (autoupdate.ini pubkey):\n"
                  << pair->publicKey << '\n';
        exitCode = ExitOk;
    });

    auto* release = app.add_subcommand("release", "Sign release N in DIR: DIR/verN.txt (verN.txt.sig) and every "
                                                  "file its upd jobs install (DIR/dl/PATH.sig)");
    release->add_option("--secret", args->secretFile, "The secret key file of keygen")->required();
    release->add_option("DIR", args->releaseDir, "The update server's folder: akt.txt, verN.txt, dl/")->required();
    // PositiveNumber turns 0 and negative versions into a usage error, exit 2, before any file is
    // read.
    release->add_option("N", args->version, "The version whose job list is signed")
        ->required()
        ->check(CLI::PositiveNumber);
    release->callback([args, &exitCode] {
        const std::string secret = readSecretKey(args->secretFile);
        // Derived this early to find out whether the file holds a usable key before anything is
        // signed.
        const auto publicKey = updater::publicKeyOf(secret);
        if (!publicKey)
            throw CliExit{ExitFailure, args->secretFile + ": " + publicKey.error()};
        const fs::path dir = args->releaseDir;
        const fs::path jobListFile = dir / ("ver" + std::to_string(args->version) + ".txt");
        // Read once: the bytes checked below are the very bytes signed at the end. For version 12
        // they come from DIR/ver12.txt.
        const auto jobList = files::readAll(jobListFile);
        if (!jobList)
            throw CliExit{ExitFailure, "cannot read " + jobListFile.string() + ": " + jobList.error()};
        if (jobList->size() > updater::kMaxListBytes)
            throw CliExit{ExitNegative, jobListFile.string() + " is larger than the updater takes (" +
                                            std::to_string(updater::kMaxListBytes) + " bytes)"};
        // The whole list is checked before the first signature, so a refused job leaves no new
        // .sig file behind.
        const auto paths = filesToSign(*jobList, dir / "dl");
        for (const auto& path : paths) {
            const fs::path file = dir / "dl" / path;
            const auto bytes = files::readAll(file);
            if (!bytes)
                throw CliExit{ExitFailure, "cannot read " + file.string() + ": " + bytes.error()};
            // The version and the relative path are signed along with the hash, so the signature
            // fits neither another release nor another file name. The suffix is appended, not
            // swapped for the extension: dl/a.dll gets dl/a.dll.sig.
            writeSignature(file.string() + ".sig",
                           updater::signFile(secret, args->version, path, updater::Sha256::of(*bytes)));
        }
        // The job list last: a release is complete on the server once its list verifies.
        writeSignature(jobListFile.string() + ".sig", updater::signJobList(secret, args->version, *jobList));
        // Printed last so that it can be compared with the pubkey in autoupdate.ini.
        std::cout << "public key: " << *publicKey << '\n';
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
