#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::testserver {

// Collects what a command prints while it runs for an rcon request, as the games' redirect buffer
// does: text accumulates until the next print would not fit, then the buffer goes out as one
// datagram (FF FF FF FF "print\n" + text). The end of the command flushes the rest, so a command that
// prints nothing still answers with a bare print header.
class PrintRedirect
{
public:
    static constexpr std::string_view kHeader = "\xFF\xFF\xFF\xFFprint\n";

    // `bufferSize` counts the terminating zero of the game's buffer: a datagram holds at most
    // bufferSize - 1 bytes of text. Values below 2 act as 2.
    explicit PrintRedirect(std::size_t bufferSize);

    void print(std::string_view text);
    // The datagrams in the order the game sends them.
    std::vector<std::string> finish();

private:
    void flush();

    std::size_t m_capacity;
    std::string m_buffer;
    std::vector<std::string> m_datagrams;
};

} // namespace korvix::testserver
