/*
 * Translates between the request and answer structs and their one-line JSON form, and builds the
 * summaries and notes that go with them. Game texts are converted from Windows-1252 to UTF-8 on
 * encoding and back on decoding. The decoders report malformed input as a failed Result, insist on
 * one key each ("command" or "exit") and leave other missing or mistyped fields at their defaults.
 * The remaining functions look up servers in the list or describe them without changing anything.
 */
#include "core/FolderRequests.h"

#include "core/Server.h"
#include "core/ServerList.h"
#include "storage/Numbers.h"
#include "storage/TextCase.h"
#include "storage/Cp1252.h"

#include <nlohmann/json.hpp>

namespace korvix {

namespace {

// A template because both decoders share the message but return different Result types.
template <typename T>
Result<T> decodeFailure(const std::string& what)
{
    return Result<T>::failure("not a command of this program: " + what);
}

// A missing key and a value that is not a string both give an empty text, so the decoder cannot
// tell them from a text sent empty.
std::string gameText(const nlohmann::json& document, const char* key)
{
    const auto found = document.find(key);
    return found != document.end() && found->is_string() ? cp1252::fromUtf8(found->get<std::string>()) : std::string();
}

} // namespace

std::string encodeRequest(const FolderRequest& request)
{
    const nlohmann::json document = {
        {"command", request.command},
        {"text", cp1252::toUtf8(request.text)},
        {"name", cp1252::toUtf8(request.name)},
        {"secret", cp1252::toUtf8(request.secret)},
        {"index", request.index},
        {"lookup", request.lookup},
    };
    // The command is not converted above, so it must already be valid UTF-8: dump() in its default
    // strict mode throws on anything else.
    return document.dump();
}

Result<FolderRequest> decodeRequest(std::string_view line)
{
    // With exceptions switched off, a syntax error gives a discarded value, which the next check
    // turns into a failure.
    const auto document = nlohmann::json::parse(line, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return decodeFailure<FolderRequest>("no JSON object");
    const auto command = document.find("command");
    if (command == document.end() || !command->is_string())
        return decodeFailure<FolderRequest>("no command");
    FolderRequest request;
    request.command = command->get<std::string>();
    request.text = gameText(document, "text");
    request.name = gameText(document, "name");
    request.secret = gameText(document, "secret");
    // Only a JSON integer is taken; 3.0 or "3" leaves the index at -1, which makes a removal go by
    // the text.
    if (const auto index = document.find("index"); index != document.end() && index->is_number_integer())
        request.index = index->get<long long>();
    if (const auto lookup = document.find("lookup"); lookup != document.end() && lookup->is_boolean())
        request.lookup = lookup->get<bool>();
    return request;
}

std::string encodeAnswer(const FolderAnswer& answer)
{
    const nlohmann::json document = {{"exit", answer.exitCode}, {"message", answer.message}, {"output", answer.output}};
    // Message and output are passed on unconverted, so invalid UTF-8 is replaced instead of
    // throwing. The indent of -1 keeps the document on one line, and line ends inside the texts
    // are escaped.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<FolderAnswer> decodeAnswer(std::string_view line)
{
    const auto document = nlohmann::json::parse(line, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return decodeFailure<FolderAnswer>("no JSON object");
    // An answer without an integer exit code is refused, since the default of 0 would otherwise
    // stand in for a result that was never sent.
    const auto exitCode = document.find("exit");
    if (exitCode == document.end() || !exitCode->is_number_integer())
        return decodeFailure<FolderAnswer>("no exit code");
    FolderAnswer answer;
    answer.exitCode = exitCode->get<int>();
    if (const auto message = document.find("message"); message != document.end() && message->is_string())
        answer.message = message->get<std::string>();
    if (const auto output = document.find("output"); output != document.end() && output->is_string())
        answer.output = output->get<std::string>();
    return answer;
}

std::string serverSummaryJson(std::size_t index, const Server& server)
{
    const ServerSettings s = server.settings();
    // "rcon" only says whether a password exists, and is also true for a stored one that could not
    // be read.
    const nlohmann::json document = {
        {"index", index},
        {"address", s.ip + ":" + std::to_string(s.port)},
        {"ip", cp1252::toUtf8(s.ip)},
        {"port", s.port},
        {"name", cp1252::toUtf8(s.name)},
        {"provider", cp1252::toUtf8(s.provider)},
        // Upper case, as every command prints a country code.
        {"countrycode", asciiUpper(cp1252::toUtf8(s.countryCode))},
        {"country", cp1252::toUtf8(s.country)},
        {"rcon", !s.rconPassword.empty() || !server.unreadableRconPassword().empty()},
        {"automsg_en", s.autoMessageEnabled},
        {"automsg_interval", s.autoMessageInterval},
        {"automsg_zinterval", s.autoMessageLineInterval},
    };
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string alreadyListedNote(const ServerList& servers, const std::string& ip, int port)
{
    // A negative index means the address is not listed, which gives the empty note.
    const long long index = servers.find(ip, port);
    if (index < 0)
        return {};
    return ip + ":" + std::to_string(port) + " was listed already (at index " + std::to_string(index) +
           "); it is listed twice now";
}

long long removalIndex(const ServerList& servers, const FolderRequest& request)
{
    // An index of 0 or more takes precedence over the text, and an invalid one gives -1 without
    // trying the text.
    if (request.index >= 0 || request.text.empty())
        return servers.validIndex(request.index) ? request.index : -1;
    // Splits at the last colon: "IP:28960" gives the address "IP" and port 28960. A text without a
    // colon is parsed whole, but the check below rejects it even if it is a number.
    const auto colon = request.text.rfind(':');
    const auto port = decimalInt(std::string_view(request.text).substr(colon == std::string::npos ? 0 : colon + 1));
    if (colon == std::string::npos || !port)
        return -1;
    return servers.find(std::string_view(request.text).substr(0, colon), *port);
}

std::string guidImportSummaryJson(std::size_t records, std::size_t imported)
{
    return nlohmann::json{{"records", records}, {"imported", imported}}.dump();
}

} // namespace korvix
