#pragma once

#include "storage/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvix {

class Server;
class ServerList;

// What korvix2-cli hands to the running program over the data folder's socket: one request per
// connection, one answer, each a line of JSON. Texts are the game's Windows-1252 bytes here and UTF-8
// on the wire.
struct FolderRequest
{
    // "show": a second Korvix2 hands over and the first comes to the front.
    // "servers-add" (text, secret = rcon password, lookup), "servers-remove" (index, or text = IP:PORT
    // when the index is -1),
    // "guids-import" (text = the exchange file), "join-history" (name, secret = join password),
    // "find" (text = a player query; answered from the last polls, nothing changes).
    std::string command;
    std::string text;
    std::string name;
    std::string secret;
    long long index = -1;
    bool lookup = true;

    static FolderRequest named(std::string command)
    {
        FolderRequest request;
        request.command = std::move(command);
        return request;
    }
};

struct FolderAnswer
{
    int exitCode = 0;    // the command line's exit code
    std::string message; // one line for stderr, empty when none
    std::string output;  // a JSON document for stdout, empty when none
};

std::string encodeRequest(const FolderRequest& request);
Result<FolderRequest> decodeRequest(std::string_view line);
std::string encodeAnswer(const FolderAnswer& answer);
Result<FolderAnswer> decodeAnswer(std::string_view line);

// The line servers list and servers add print for a server at `index` of the list (never a password).
std::string serverSummaryJson(std::size_t index, const Server& server);
// What servers add says on stderr when the list held the address before, else nothing.
std::string alreadyListedNote(const ServerList& servers, const std::string& ip, int port);
// The server a "servers-remove" request means: its index, or -1.
long long removalIndex(const ServerList& servers, const FolderRequest& request);
// What guids import prints: the records in the database after the import, and the entries applied.
std::string guidImportSummaryJson(std::size_t records, std::size_t imported);

} // namespace korvix
