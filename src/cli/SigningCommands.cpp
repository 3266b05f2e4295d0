#include "SigningCommands.h"

#include "storage/AtomicFile.h"
#include "updater/Signing.h"

#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

std::string readSecretKey(const std::string& file)
{
    auto bytes = files::readAll(file);
    if (!bytes)
        throw CliExit{ExitFailure, "cannot read the signing key: " + bytes.error()};
    return std::move(*bytes);
}

} // namespace

void addSigningCommands(CLI::App& app, CliContext&, int& exitCode)
{
    struct Args
    {
        std::string secretFile;
        std::vector<std::string> paths;
    };
    auto args = std::make_shared<Args>();

    auto* keygen = app.add_subcommand("keygen", "Make an update-signing key pair: the secret key into FILE "
                                                "(mode 0600), the public key printed in base64");
    keygen->add_option("--secret", args->secretFile, "Where the secret key goes; an existing file is kept")
        ->required();
    keygen->callback([args, &exitCode] {
        std::error_code ec;
        if (std::filesystem::exists(args->secretFile, ec))
            throw CliExit{ExitFailure, args->secretFile + " exists; a signing key is never overwritten"};
        auto pair = updater::generateKeyPair();
        if (!pair)
            throw CliExit{ExitFailure, pair.error()};
        if (auto written = files::writeAtomically(args->secretFile, pair->secretKey, 0600); !written)
            throw CliExit{ExitFailure, "cannot write the signing key: " + written.error()};
        std::cout << "secret key: " << args->secretFile << "\n" << "public key (autoupdate.ini pubkey):\n"
                  << pair->publicKey << '\n';
        exitCode = ExitOk;
    });

    auto* sign = app.add_subcommand("sign", "Write PATH.sig, the signature the updater checks, beside each PATH");
    sign->add_option("--secret", args->secretFile, "The secret key file of keygen")->required();
    sign->add_option("PATH", args->paths, "Files to publish under dl/")->required();
    sign->callback([args, &exitCode] {
        const std::string secret = readSecretKey(args->secretFile);
        const auto publicKey = updater::publicKeyOf(secret);
        if (!publicKey)
            throw CliExit{ExitFailure, args->secretFile + ": " + publicKey.error()};
        for (const std::string& path : args->paths) {
            const auto bytes = files::readAll(path);
            if (!bytes)
                throw CliExit{ExitFailure, "cannot read " + path + ": " + bytes.error()};
            const auto signature = updater::sign(secret, *bytes);
            if (!signature)
                throw CliExit{ExitFailure, signature.error()};
            if (auto written = files::writeAtomically(path + ".sig", *signature + "\n"); !written)
                throw CliExit{ExitFailure, "cannot write " + path + ".sig: " + written.error()};
            std::cout << path << ".sig\n";
        }
        std::cout << "public key: " << *publicKey << '\n';
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
