/*
 * Keeps one server's state behind a single lock, converts its settings to and from a stored
 * record, and queues its rcon lines. A record passes through secret::protect on the way out and
 * secret::unprotect on the way in, both outside the lock. Queued lines wait until takeCommands
 * hands over the whole queue, and two running totals let a caller find out later whether a certain
 * line has left it.
 */
#include "Server.h"

#include "storage/SecretBox.h"

#include <array>

namespace korvix {
namespace {

using objrec::PropDef;
using objrec::PropKind;

// The order is a contract: toRecord lists its values and fromRecord numbers its indexes in this
// same sequence, so a property added, removed or moved here must change in both.
constexpr std::array<PropDef, 11> kProps = {{
    {"Prconpw", PropKind::Text},
    {"Pip", PropKind::Text},
    {"Pport", PropKind::Integer},
    {"P_name", PropKind::Text},
    {"Pprovider", PropKind::Text},
    {"Pcountrycode", PropKind::Text},
    {"Pcountry", PropKind::Text},
    {"Pautomsg_en", PropKind::Boolean},
    {"Pautomsg_interval", PropKind::Integer},
    {"Pautomsg_msg", PropKind::Text},
    {"Pautomsg_zinterval", PropKind::Integer},
}};

const objrec::ObjectClass kClass{"Tserver", kProps};

// An absent value, or one of another type than the field, leaves the field as it was, so the
// field's type has to match the kind declared in kProps.
template <typename T>
void take(const objrec::ObjectValues& values, std::size_t index, T& field)
{
    if (index < values.size() && values[index])
        if (const T* v = std::get_if<T>(&*values[index]))
            field = *v;
}

} // namespace

Server::Server(ServerSettings settings)
{
    m_state.settings = std::move(settings);
}

ServerState Server::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

ServerSettings Server::settings() const
{
    std::lock_guard guard(m_lock);
    return m_state.settings;
}

const objrec::ObjectClass& Server::objectClass()
{
    return kClass;
}

std::optional<std::vector<objrec::PropValue>> Server::toRecord(std::string* error) const
{
    // Both texts are copied in one locked step so that they belong together; the encryption then
    // runs without holding up other threads.
    ServerSettings s;
    std::string unreadable;
    {
        std::lock_guard guard(m_lock);
        s = m_state.settings;
        unreadable = m_unreadableRconPassword;
    }
    std::string storedPw;
    if (!s.rconPassword.empty()) {
        auto protectedPw = secret::protect(s.rconPassword, error);
        if (!protectedPw)
            return std::nullopt;
        storedPw = std::move(*protectedPw);
    } else {
        // Without a usable password, the stored text that could not be opened goes back unchanged.
        storedPw = std::move(unreadable);
    }
    return std::vector<objrec::PropValue>{storedPw,
                                          s.ip,
                                          s.port,
                                          s.name,
                                          s.provider,
                                          s.countryCode,
                                          s.country,
                                          s.autoMessageEnabled,
                                          s.autoMessageInterval,
                                          s.autoMessage,
                                          s.autoMessageLineInterval};
}

void Server::fromRecord(const objrec::ObjectValues& values)
{
    std::string storedPw;
    take(values, 0, storedPw);
    auto pw = secret::unprotect(storedPw);
    std::lock_guard guard(m_lock);
    ServerSettings& s = m_state.settings;
    // A password that opens displaces the unopened text; one that does not survives only in its
    // stored form. toRecord relies on this when it chooses what to write.
    if (pw.ok) {
        s.rconPassword = std::move(pw.value);
        m_unreadableRconPassword.clear();
    } else {
        s.rconPassword.clear();
        m_unreadableRconPassword = storedPw;
    }
    take(values, 1, s.ip);
    take(values, 2, s.port);
    take(values, 3, s.name);
    take(values, 4, s.provider);
    take(values, 5, s.countryCode);
    take(values, 6, s.country);
    take(values, 7, s.autoMessageEnabled);
    take(values, 8, s.autoMessageInterval);
    take(values, 9, s.autoMessage);
    take(values, 10, s.autoMessageLineInterval);
}

void Server::setRconPassword(std::string password)
{
    std::lock_guard guard(m_lock);
    m_state.settings.rconPassword = std::move(password);
    m_unreadableRconPassword.clear();
}

std::string Server::unreadableRconPassword() const
{
    std::lock_guard guard(m_lock);
    return m_unreadableRconPassword;
}

bool Server::queueCommand(std::string line, std::uint64_t* mark)
{
    std::lock_guard guard(m_lock);
    if (m_state.settings.rconPassword.empty())
        return false;
    m_commands.push_back(std::move(line));
    ++m_queuedTotal;
    if (mark)
        *mark = m_queuedTotal;
    return true;
}

bool Server::queueCommands(const std::vector<std::string>& lines)
{
    std::lock_guard guard(m_lock);
    if (m_state.settings.rconPassword.empty())
        return false;
    m_commands.insert(m_commands.end(), lines.begin(), lines.end());
    // These lines get no mark but must be counted, or commandTaken would answer true too early for
    // lines queued later.
    m_queuedTotal += lines.size();
    return true;
}

std::deque<std::string> Server::takeCommands()
{
    std::lock_guard guard(m_lock);
    m_takenTotal += m_commands.size();
    return std::exchange(m_commands, {});
}

bool Server::commandTaken(std::uint64_t mark) const
{
    std::lock_guard guard(m_lock);
    // The queue is always emptied whole, so comparing totals is enough: after 7 lines were queued
    // and taken, mark 6 gives true, while the next line gets mark 8 and gives false until the next
    // take.
    return m_takenTotal >= mark;
}

} // namespace korvix
