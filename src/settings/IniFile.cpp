#include "IniFile.h"

#include "storage/AtomicFile.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"

// The templates are compiled here rather than taken from the package's library, which would tie the
// statically linked command-line tool to shared objects.
#define SI_CONVERT_ICU
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <system_error>

namespace korvix {
namespace fs = std::filesystem;

struct IniFile::Impl
{
    // Not UTF-8: with the byte converter every value passes through untouched. Several keys of one
    // name in a section are kept so that, as with the Windows profile functions, the first one is read.
    CSimpleIniA ini{false, true, false};

    Impl() { ini.SetSpaces(false); }
};

namespace {

std::string str(std::string_view s)
{
    return std::string(s);
}

std::vector<std::string> namesInFileOrder(CSimpleIniA::TNamesDepend names)
{
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& entry : names)
        out.emplace_back(entry.pItem);
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// SimpleIni separates sections by two empty lines; one is enough.
std::string withSingleBlankLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    int newlines = 0;
    for (char c : text) {
        newlines = c == '\n' ? newlines + 1 : 0;
        if (newlines <= 2)
            out += c;
    }
    return out;
}

} // namespace

IniFile::IniFile() : d(std::make_unique<Impl>())
{
}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::looksDamaged(std::string_view bytes)
{
    for (unsigned char c : bytes) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
    }
    return false;
}

IniFile::LoadResult IniFile::load(const fs::path& path)
{
    clear();
    LoadResult result;
    const auto bytes = files::readGuarded(path, result);
    if (!bytes) {
        if (result.state == LoadState::Unreadable)
            trace::failure("IniFile load", result.error);
        return result;
    }
    if (looksDamaged(*bytes) || d->ini.LoadData(*bytes) < 0) {
        clear();
        files::markDamaged(path, path.string() + " is damaged", result);
        trace::failure("IniFile load",
                       result.damagedCopy ? result.error + ", kept as " + result.damagedCopy->string() : result.error);
    }
    return result;
}

std::string loadNotice(const IniFile::LoadResult& loaded, std::string_view fileName)
{
    const std::string name(fileName);
    if (loaded.state == IniFile::LoadState::Damaged && loaded.damagedCopy)
        return name + " could not be read and was kept as " + loaded.damagedCopy->string() +
               "; its settings start from their defaults.";
    if (loaded.keepFile())
        return name + " could not be read (" + loaded.error + "); it is left as it is and not saved over.";
    return {};
}

void IniFile::loadText(std::string_view text)
{
    clear();
    d->ini.LoadData(text.data(), text.size());
}

void IniFile::clear()
{
    d->ini.Reset();
}

Result<void> IniFile::save(const fs::path& path) const
{
    return files::writeAtomically(path, text());
}

std::string IniFile::text() const
{
    std::string out;
    d->ini.Save(out, false);
    return withSingleBlankLines(out);
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    return value(section, key).has_value();
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const char* v = d->ini.GetValue(str(section).c_str(), str(key).c_str(), nullptr);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

std::vector<std::string> IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    return namesInFileOrder(std::move(names));
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(str(section).c_str(), names);
    return namesInFileOrder(std::move(names));
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto v = value(section, key);
    return v ? *v : std::string(defaultValue);
}

std::optional<int> IniFile::readOptionalInteger(std::string_view section, std::string_view key) const
{
    auto v = value(section, key);
    if (!v)
        return std::nullopt;
    return decimalInt(*v);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    return readOptionalInteger(section, key).value_or(defaultValue);
}

std::optional<bool> IniFile::readOptionalBool(std::string_view section, std::string_view key) const
{
    auto n = readOptionalInteger(section, key);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return readOptionalBool(section, key).value_or(defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line(value);
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    }
    // A replaced key is entered anew under the name given here, so it is given as the file spells it.
    std::string name(key);
    for (const auto& existing : keys(section)) {
        if (sameName(existing, key)) {
            name = existing;
            break;
        }
    }
    d->ini.SetValue(str(section).c_str(), name.c_str(), line.c_str(), nullptr, true);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

} // namespace korvix
