#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The object record: the binary layout of servers.cfg, mservers.dat and mapaliases.dat.
// A file is a signed 32-bit count, then that many records "TPF0", class name, empty object name,
// property records (name, tag, value), 0, 0. Texts are 8-bit Windows-1252 in memory.
namespace korvix::objrec {

enum class PropKind { Integer, Text, Boolean };

struct PropDef
{
    std::string_view name;
    PropKind kind;
    bool alwaysWritten = false; // texts are otherwise written only when not empty
};

struct ObjectClass
{
    std::string_view className;
    std::span<const PropDef> props;
};

using PropValue = std::variant<std::int32_t, std::string, bool>;
// One slot per PropDef of the class, in its order; an empty slot was not in the record.
using ObjectValues = std::vector<std::optional<PropValue>>;

enum Tag : std::uint8_t {
    TagInt8 = 0x02,
    TagInt16 = 0x03,
    TagInt32 = 0x04,
    TagString = 0x06,
    TagFalse = 0x08,
    TagTrue = 0x09,
    TagLString = 0x0C,
    TagWString = 0x12,
    TagUtf8String = 0x14,
};

// The tag a text is written with, and its value bytes.
void appendText(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int32_t value);

// Appends one record. `values` has one value per property of the class, in order.
void appendObject(std::string& out, const ObjectClass& cls, const std::vector<PropValue>& values);
std::string writeFile(const ObjectClass& cls, const std::vector<std::vector<PropValue>>& objects);

struct ReadResult
{
    std::vector<ObjectValues> objects; // the entries read completely, in file order
    bool ok = true;
    std::int32_t declaredCount = 0;
    std::string error; // what stopped the reading, when !ok
};

ReadResult readFile(std::string_view bytes, const ObjectClass& cls);

} // namespace korvix::objrec
