/*
 * Finds the games' executables through a Wine prefix: the text of system.reg becomes a map of keys
 * to string values, and the Windows paths stored there become paths of this system. The text goes
 * through logicalLines into parse, which uses readEscaped for key paths, value names and data
 * alike. Keys and names are lowered both when stored and when looked up, so the two sides must
 * keep using the same normalisation. Failures travel upward as nullopt and end as empty defaults.
 */
#include "WineRegistry.h"

#include "core/GameVersions.h"
#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"
#include "storage/TextSplit.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace korvix {
namespace fs = std::filesystem;

namespace {

// The version number that follows is not compared.
constexpr std::string_view kHeader = "WINE REGISTRY Version ";

// Works on ASCII whatever the locale. Bytes above 127 pass unchanged, which keeps UTF-8 sequences
// intact but leaves letters such as É and é different.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The value 0 to 15, or -1 for another character; callers test for that before using the result.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Physical lines joined where one ends in a backslash that escapes nothing; the next line's leading
// blanks are indentation.
std::vector<std::string> logicalLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    for (std::string_view line : textLines(text)) {
        if (continuing) {
            while (!line.empty() && isBlank(line.front()))
                line.remove_prefix(1);
        }
        current += line;
        std::size_t backslashes = 0;
        while (backslashes < current.size() && current[current.size() - 1 - backslashes] == '\\')
            ++backslashes;
        // An even run consists of escaped pairs: two trailing backslashes end the line, while one
        // or three leave a last one that continues it. That last one is dropped before the next
        // line is appended.
        continuing = backslashes % 2 == 1;
        if (continuing) {
            current.pop_back();
            continue;
        }
        lines.push_back(std::move(current));
        current.clear();
    }
    // The text ended right after a continuation, so the unfinished line is still handed on.
    if (continuing)
        lines.push_back(std::move(current));
    return lines;
}

// The escaped text from `pos` up to the unescaped `end`, with `pos` left behind it. Wine writes
// characters above 127 as \x escapes of UTF-16 units and control characters as C or octal escapes;
// other bytes are taken as UTF-8.
std::optional<std::string> readEscaped(std::string_view text, std::size_t& pos, char end)
{
    // Collected as UTF-16 because a character beyond U+FFFF arrives as two \x escapes that have a
    // meaning only as a pair. Plain bytes wait in raw, so that a multi-byte UTF-8 sequence is
    // converted in one go.
    std::u16string out;
    std::string raw;
    const auto flushRaw = [&] {
        out += cp1252::utf8ToUtf16(raw);
        raw.clear();
    };
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == end) {
            flushRaw();
            return cp1252::utf16ToUtf8(out);
        }
        if (c != '\\') {
            raw += c;
            continue;
        }
        if (pos == text.size())
            return std::nullopt;
        const char e = text[pos++];
        // An escaped byte above 127 is part of a UTF-8 sequence. It joins raw without a flush,
        // which would cut the sequence off from its remaining bytes.
        if (static_cast<unsigned char>(e) >= 0x80) {
            raw += e;
            continue;
        }
        // The plain text before the escape must enter out first, or the order of the characters
        // would change.
        flushRaw();
        switch (e) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'e':
            out += char16_t(0x1b);
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            // Takes at most four digits, so \x00e9a is é followed by the letter a. Without a digit
            // the x stands for itself.
            for (; digits < 4 && pos < text.size() && hexDigit(text[pos]) >= 0; ++digits)
                value = value * 16 + static_cast<unsigned>(hexDigit(text[pos++]));
            out += digits ? static_cast<char16_t>(value) : u'x';
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                // Up to three octal digits, the first already taken: \101 gives 1, then 8, then
                // 65, the letter A. The largest, \777, is 511 and fits a UTF-16 unit.
                for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++digits)
                    value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                out += static_cast<char16_t>(value);
            } else {
                out += static_cast<char16_t>(e);
            }
        }
    }
    // The text ran out before the closing character.
    return std::nullopt;
}

// Lower case, single backslashes, no empty components: "Software\\Activision\\Call of Duty".
std::string normalKeyPath(std::string_view path)
{
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further backslash, end is path.size(); start then becomes one more than the
        // size and the loop stops after the last component.
        const auto end = std::min(path.find('\\', start), path.size());
        const auto part = path.substr(start, end - start);
        if (!part.empty()) {
            if (!out.empty())
                out += '\\';
            out += lowerAscii(part);
        }
        start = end + 1;
    }
    return out;
}

// Returns the view just behind the opening quote, where readEscaped has to start. Data of another
// type has none of these prefixes and yields nullopt.
std::optional<std::string_view> stringData(std::string_view data)
{
    for (std::string_view prefix : {"\"", "str:\"", "str(2):\""}) {
        if (data.starts_with(prefix))
            return data.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace

std::optional<WineRegistry> WineRegistry::parse(std::string_view text)
{
    const auto lines = logicalLines(text);
    std::size_t first = 0;
    while (first < lines.size() && trimmed(lines[first]).empty())
        ++first;
    if (first == lines.size() || !lines[first].starts_with(kHeader))
        return std::nullopt;

    WineRegistry registry;
    // Points into m_keys, whose nodes stay in place when more keys are inserted. It is null before
    // the first key and after an unreadable key line, so that the values there are skipped instead
    // of landing in the previous key.
    std::map<std::string, std::string>* key = nullptr;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i]);
        if (line.empty())
            continue;
        // Skips the opening bracket or quote.
        std::size_t pos = 1;
        if (line.front() == '[') {
            // What follows the closing bracket is the key's modification time.
            const auto path = readEscaped(line, pos, ']');
            // A key that occurs twice shares one map, and the later of two equal value names wins.
            key = path ? &registry.m_keys[normalKeyPath(*path)] : nullptr;
            continue;
        }
        if (line.front() != '"' || !key)
            continue;
        const auto name = readEscaped(line, pos, '"');
        // readEscaped left pos behind the closing quote, so the equals sign must follow directly.
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        const auto data = stringData(line.substr(pos + 1));
        if (!data)
            continue;
        std::size_t dataPos = 0;
        auto value = readEscaped(*data, dataPos, '"');
        if (!value)
            continue;
        // Windows reads a string value up to its first NUL.
        value->erase(std::min(value->find('\0'), value->size()));
        (*key)[lowerAscii(*name)] = std::move(*value);
    }
    return registry;
}

// An unreadable file and a file of another kind both give nullopt.
std::optional<WineRegistry> WineRegistry::load(const fs::path& file)
{
    const auto bytes = files::readAll(file);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

std::optional<std::string> WineRegistry::stringValue(std::string_view keyPath, std::string_view valueName) const
{
    const auto key = m_keys.find(normalKeyPath(keyPath));
    if (key == m_keys.end())
        return std::nullopt;
    const auto value = key->second.find(lowerAscii(valueName));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

fs::path defaultWinePrefix()
{
    const char* prefix = std::getenv("WINEPREFIX");
    // A variable that is set but empty counts as unset, here and for HOME.
    if (prefix && *prefix)
        return prefix;
    const char* home = std::getenv("HOME");
    if (home && *home)
        return fs::path(home) / ".wine";
    return {};
}

std::optional<fs::path> windowsPathToHost(const fs::path& prefix, std::string_view windowsPath)
{
    std::string_view path = trimmed(windowsPath);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    const char letter = path.empty() ? '\0' : lowerAscii(path[0]);
    // Accepts "C:" and "C:\Games", but not "C:Games", which Windows resolves against the drive's
    // current folder. An empty text fails on the size.
    if (path.size() < 2 || letter < 'a' || letter > 'z' || path[1] != ':' || (path.size() > 2 && !isSeparator(path[2])))
        return std::nullopt;

    std::error_code ec;
    // Drives are entries such as "c:" in dosdevices, hence the lowered letter. canonical follows
    // the links and fails when the drive does not exist.
    const fs::path root = fs::canonical(prefix / "dosdevices" / (std::string(1, letter) + ":"), ec);
    if (ec)
        return std::nullopt;

    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the last character so that the final component is stored too.
    // "C:\Games\x\..\CoD2" becomes Games, CoD2; a ".." at the drive's root is ignored.
    for (std::size_t i = 2; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }

    fs::path host = root;
    bool matching = true;
    for (const auto& name : parts) {
        // The exact spelling wins. Otherwise the folder is searched, and the first entry that
        // differs merely in ASCII case is taken.
        if (matching && !fs::exists(host / name, ec)) {
            const std::string wanted = lowerAscii(name);
            bool found = false;
            for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
                if (lowerAscii(it->path().filename().string()) == wanted) {
                    host = it->path();
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
            // From here on the path does not exist, so the remaining components are appended
            // without searching.
            matching = false;
        }
        host /= name;
    }
    return host;
}

RegistryDefaults readWineRegistryDefaults(const fs::path& prefix)
{
    RegistryDefaults defaults;
    // An empty prefix would turn the path below into a system.reg in the current folder.
    if (prefix.empty())
        return defaults;
    const auto registry = WineRegistry::load(prefix / "system.reg");
    if (!registry)
        return defaults;

    const auto lookup = [&](std::string_view game, std::string_view valueName) -> std::string {
        for (std::string_view base : {"Software\\Wow6432Node\\Activision\\", "Software\\Activision\\"}) {
            auto value = registry->stringValue(std::string(base) + std::string(game), valueName);
            // An empty value counts as missing, so the second view still gets its turn.
            if (value && !value->empty())
                return *value;
        }
        return {};
    };
    // Joins the install folder and the executable name, and gives a path only when that file
    // exists; an entry left behind by a removed game therefore yields an empty default.
    const auto installedExecutable = [&](std::string_view game, std::string_view exe) -> std::string {
        std::string path = lookup(game, "InstallPath");
        if (path.empty())
            return {};
        if (path.back() != '\\' && path.back() != '/')
            path += '\\';
        path += exe;
        const auto host = windowsPathToHost(prefix, path);
        std::error_code ec;
        if (!host || !fs::is_regular_file(*host, ec))
            return {};
        return host->string();
    };

    const auto& cod1 = editionFacts(GameEdition::Cod1);
    const auto& cod1uo = editionFacts(GameEdition::UnitedOffensive);
    defaults.cod1 = installedExecutable(cod1.installKey, cod1.executable);
    defaults.cod1uo = installedExecutable(cod1uo.installKey, cod1uo.executable);
    // Taken as registered: a path on a drive the prefix does not know stays in its Windows spelling.
    if (auto cod2 = lookup(editionFacts(GameEdition::Cod2).installKey, "MultiEXEString"); !cod2.empty()) {
        // Unlike the other two games, the file itself need not exist: a drive that resolves is
        // enough.
        const auto host = windowsPathToHost(prefix, cod2);
        defaults.cod2 = host ? host->string() : cod2;
    }
    return defaults;
}

} // namespace korvix
