#include "Server.h"

#include "storage/SecretBox.h"

#include <array>

namespace korvix {
namespace {

using objrec::PropDef;
using objrec::PropKind;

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

template <typename T>
void take(const objrec::ObjectValues& values, std::size_t index, T& field)
{
    if (index < values.size() && values[index])
        if (const T* v = std::get_if<T>(&*values[index]))
            field = *v;
}

} // namespace

Server::Server()
    : lastslowquery(Clock::now() - std::chrono::minutes(1))
    , lastexchange(Clock::now())
{
}

const objrec::ObjectClass& Server::objectClass()
{
    return kClass;
}

std::optional<std::vector<objrec::PropValue>> Server::toRecord(std::string* error) const
{
    std::string storedPw;
    if (!Prconpw.empty()) {
        auto protectedPw = secret::protect(Prconpw, error);
        if (!protectedPw)
            return std::nullopt;
        storedPw = std::move(*protectedPw);
    } else {
        storedPw = m_unreadableRconpw;
    }
    return std::vector<objrec::PropValue>{storedPw,        Pip,         Pport,             P_name,
                                          Pprovider,       Pcountrycode, Pcountry,         Pautomsg_en,
                                          Pautomsg_interval, Pautomsg_msg, Pautomsg_zinterval};
}

void Server::fromRecord(const objrec::ObjectValues& values)
{
    std::string storedPw;
    take(values, 0, storedPw);
    auto pw = secret::unprotect(storedPw);
    if (pw.ok) {
        Prconpw = std::move(pw.value);
    } else {
        Prconpw.clear();
        m_unreadableRconpw = storedPw;
    }
    take(values, 1, Pip);
    take(values, 2, Pport);
    take(values, 3, P_name);
    take(values, 4, Pprovider);
    take(values, 5, Pcountrycode);
    take(values, 6, Pcountry);
    take(values, 7, Pautomsg_en);
    take(values, 8, Pautomsg_interval);
    take(values, 9, Pautomsg_msg);
    take(values, 10, Pautomsg_zinterval);
}

void Server::setRconPassword(std::string password)
{
    Prconpw = std::move(password);
    m_unreadableRconpw.clear();
}

} // namespace korvix
