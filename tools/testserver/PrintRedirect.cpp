#include "PrintRedirect.h"

#include <algorithm>

namespace korvix::testserver {

PrintRedirect::PrintRedirect(std::size_t bufferSize) : m_capacity(std::max<std::size_t>(bufferSize, 2) - 1)
{
}

void PrintRedirect::print(std::string_view text)
{
    if (!m_buffer.empty() && m_buffer.size() + text.size() > m_capacity)
        flush();
    // The games would cut a single print longer than the whole buffer; splitting it keeps small forced
    // chunk sizes lossless.
    while (text.size() > m_capacity - m_buffer.size()) {
        const std::size_t room = m_capacity - m_buffer.size();
        m_buffer.append(text.substr(0, room));
        text.remove_prefix(room);
        flush();
    }
    m_buffer.append(text);
}

std::vector<std::string> PrintRedirect::finish()
{
    if (!m_buffer.empty() || m_datagrams.empty())
        flush();
    return std::move(m_datagrams);
}

void PrintRedirect::flush()
{
    std::string datagram(kHeader);
    datagram += m_buffer;
    m_datagrams.push_back(std::move(datagram));
    m_buffer.clear();
}

} // namespace korvix::testserver
