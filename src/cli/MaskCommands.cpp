/*
 * Lets two text functions be tried from the command line: mask reports whether MaskMatch accepts a
 * text and what it captured, and addr prints the address that usableServerAddress finds in one.
 * Both convert their input to 8-bit text before the call.
 */
#include "MaskCommands.h"

#include "ServerAccess.h"

#include "mask/MaskMatch.h"

#include <iostream>
#include <memory>

namespace korvix::cli {

void addMaskCommands(CLI::App& app, CliContext&, int& exitCode)
{
    struct MaskArgs
    {
        std::string mask;
        std::string text;
    };
    auto args = std::make_shared<MaskArgs>();
    auto* mask = app.add_subcommand("mask", "Match a text against a mask and print the captures");
    mask->add_option("MASK", args->mask)->required();
    mask->add_option("TEXT", args->text)->required();
    mask->callback([args, &exitCode] {
        // Arguments arrive as UTF-8; the matcher works on the program's 8-bit text.
        MaskCaptures captures;
        const bool match = MaskMatch(CliContext::gameText(CliContext::argumentText(args->text), "TEXT"),
                                     CliContext::gameText(args->mask, "MASK"), 1, captures);
        nlohmann::json list = nlohmann::json::array();
        if (match) {
            // Captures are numbered from 1, so a count of 2 reads texts[1] and texts[2]. Without a
            // match the list stays empty.
            for (int i = 1; i <= captures.count; ++i)
                list.push_back(CliContext::utf8(captures.texts[static_cast<std::size_t>(i)]));
        }
        CliContext::printJson({{"match", match}, {"captures", list}});
        // A failed match still prints its JSON, so a script may read either that or the exit code.
        exitCode = match ? ExitOk : ExitNegative;
    });

    auto text = std::make_shared<std::string>();
    auto* addr = app.add_subcommand("addr", "The IP:PORT that adding a server would take from TEXT");
    addr->add_option("TEXT", *text)->required();
    addr->callback([text, &exitCode] {
        const auto address = usableServerAddress(CliContext::gameText(CliContext::argumentText(*text), "TEXT"));
        std::cout << address.ip << ':' << address.port << '\n';
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
