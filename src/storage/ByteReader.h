#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvix {

// Bounds-checked little-endian reader over bytes from a file or a datagram. Every read says whether
// the bytes were there; nothing is allocated for a length before the bytes behind it are known to exist.
class ByteReader
{
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) { }

    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    std::size_t position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

    bool readBytes(std::size_t n, std::string_view& out)
    {
        if (n > remaining())
            return false;
        out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return true;
    }

    bool readU8(std::uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = static_cast<std::uint8_t>(m_bytes[m_pos++]);
        return true;
    }

    template <typename T>
    bool readLE(T& out)
    {
        if (remaining() < sizeof(T))
            return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= std::uint64_t(static_cast<std::uint8_t>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += sizeof(T);
        out = static_cast<T>(v);
        return true;
    }

    // One length byte, then that many characters.
    bool readShortString(std::string& out)
    {
        std::uint8_t len = 0;
        std::string_view bytes;
        if (!readU8(len) || !readBytes(len, bytes))
            return false;
        out.assign(bytes);
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

inline void appendLE(std::string& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace korvix
