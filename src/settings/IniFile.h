#pragma once

#include "storage/GuardedFile.h"
#include "storage/Result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// An INI file held in memory: section and key names compare without regard to (ASCII) case, sections
// and keys keep the order of the file, and a section or key written for the first time goes to the
// end. Names and values are bytes (Windows-1252 in practice) and are never converted. Writes change
// only the memory; save() replaces the file.
class IniFile
{
public:
    using LoadResult = files::FileLoad;
    using LoadState = files::FileLoad::State;

    IniFile();
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    // Replaces the contents with the file's. A missing, unreadable or damaged file leaves the contents
    // empty; a damaged one (bytes that no text file holds) is first kept as NAME.damaged.
    LoadResult load(const std::filesystem::path& path);
    void loadText(std::string_view text);
    void clear();

    Result<void> save(const std::filesystem::path& path) const;
    std::string text() const;

    bool hasKey(std::string_view section, std::string_view key) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // The default only when the key is absent; a key with an empty value reads as empty.
    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The value as a decimal number; the default when the key is absent or the value is no number.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    std::optional<int> readOptionalInteger(std::string_view section, std::string_view key) const;
    // Any non-zero number is true.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::optional<bool> readOptionalBool(std::string_view section, std::string_view key) const;

    // Line breaks in a value would split it into lines of their own, so they are written as blanks.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Bytes that do not occur in a text INI file: NUL and the control characters other than tab,
    // line feed and carriage return.
    static bool looksDamaged(std::string_view bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What the user is told, once, about a settings file that did not load; empty when it loaded or was
// missing.
std::string loadNotice(const IniFile::LoadResult& loaded, std::string_view fileName);

} // namespace korvix
