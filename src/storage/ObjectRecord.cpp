/*
 * Converts between property values and the binary record layout, with the ObjectClass as the
 * schema for both directions. Writing goes from writeFile() through appendObject() to appendText()
 * or appendInteger(), which pick the tag from the value. Reading goes from readFile() through
 * readObject() to readText() or readInteger(), which follow the tag found in the bytes. One
 * ByteReader is passed down the reading side, so a step starts where the one before it stopped,
 * and the first failure ends the whole read.
 */
#include "ObjectRecord.h"
#include "TextCase.h"

#include "ByteReader.h"
#include "Cp1252.h"

namespace korvix::objrec {
namespace {

constexpr std::string_view kSignature = "TPF0";

// The length takes one byte, so `s` may have at most 255 bytes; an empty one becomes a single 0
// byte.
void appendShortString(std::string& out, std::string_view s)
{
    out += static_cast<char>(s.size());
    out += s;
}

// The typed locals carry the sign: byte 0xFF read as int8 widens to -1, not 255.
bool readInteger(ByteReader& in, std::uint8_t tag, std::int32_t& out)
{
    switch (tag) {
    case TagInt8: {
        std::int8_t v = 0;
        if (!in.readLE(v))
            return false;
        out = v;
        return true;
    }
    case TagInt16: {
        std::int16_t v = 0;
        if (!in.readLE(v))
            return false;
        out = v;
        return true;
    }
    case TagInt32:
        return in.readLE(out);
    default:
        return false;
    }
}

// TagString has a one-byte length, the others four bytes. The length counts bytes, except for
// TagWString, where it counts 16-bit units.
bool readText(ByteReader& in, std::uint8_t tag, std::string& out)
{
    std::string_view bytes;
    switch (tag) {
    case TagString: {
        std::uint8_t len = 0;
        if (!in.readU8(len) || !in.readBytes(len, bytes))
            return false;
        out.assign(bytes);
        return true;
    }
    case TagLString:
    case TagUtf8String: {
        std::uint32_t len = 0;
        if (!in.readLE(len) || !in.readBytes(len, bytes))
            return false;
        out = tag == TagUtf8String ? cp1252::fromUtf8(bytes) : std::string(bytes);
        return true;
    }
    case TagWString: {
        std::uint32_t units = 0;
        // The count is checked by division before it is doubled, so a huge one can neither wrap
        // around nor size the buffer below: with 5 bytes left, 2 units pass and 3 fail.
        if (!in.readLE(units) || units > in.remaining() / 2 || !in.readBytes(std::size_t(units) * 2, bytes))
            return false;
        std::u16string wide(units, u'\0');
        for (std::uint32_t i = 0; i < units; ++i)
            wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                            (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
        out = cp1252::fromUtf16(wide);
        return true;
    }
    default:
        return false;
    }
}

// Reads one record into `values`; returns the reason on failure.
std::optional<std::string> readObject(ByteReader& in, const ObjectClass& cls, ObjectValues& values)
{
    std::string_view sig;
    if (!in.readBytes(kSignature.size(), sig))
        return "file ends inside an entry";
    if (sig != kSignature)
        return "entry signature is not TPF0";
    // Both names are read only to move past them; the class name is not compared with
    // cls.className.
    std::string className;
    std::string objectName;
    if (!in.readShortString(className) || !in.readShortString(objectName))
        return "file ends inside an entry";
    // Slots start empty, and a repeated property replaces the earlier value.
    values.assign(cls.props.size(), std::nullopt);
    for (;;) {
        std::string name;
        if (!in.readShortString(name))
            return "file ends inside an entry";
        // The 0 byte that ends the properties reads as an empty name.
        if (name.empty())
            break;
        std::size_t index = 0;
        while (index < cls.props.size() && !equalsNoCase(cls.props[index].name, name))
            ++index;
        if (index == cls.props.size())
            return "unknown property " + name;
        std::uint8_t tag = 0;
        if (!in.readU8(tag))
            return "file ends inside an entry";
        const PropDef& def = cls.props[index];
        switch (def.kind) {
        case PropKind::Integer: {
            std::int32_t v = 0;
            // With the tag checked first, a failing readInteger() can only mean that the bytes ran
            // out; the text case works alike.
            if (tag != TagInt8 && tag != TagInt16 && tag != TagInt32)
                return "property " + name + " has a value of the wrong type";
            if (!readInteger(in, tag, v))
                return "file ends inside an entry";
            values[index] = v;
            break;
        }
        case PropKind::Text: {
            std::string v;
            if (tag != TagString && tag != TagLString && tag != TagUtf8String && tag != TagWString)
                return "property " + name + " has a value of the wrong type";
            if (!readText(in, tag, v))
                return "file ends inside an entry";
            values[index] = std::move(v);
            break;
        }
        case PropKind::Boolean:
            if (tag != TagFalse && tag != TagTrue)
                return "property " + name + " has a value of the wrong type";
            values[index] = tag == TagTrue;
            break;
        }
    }
    std::uint8_t children = 0;
    if (!in.readU8(children))
        return "file ends inside an entry";
    if (children != 0)
        return "entry has child objects";
    return std::nullopt;
}

} // namespace

// Takes the shortest form that holds the value: 127 gives 02 7F, 128 gives 03 80 00 and 40000
// gives 04 40 9C 00 00.
void appendInteger(std::string& out, std::int32_t value)
{
    if (value >= -128 && value <= 127) {
        out += static_cast<char>(TagInt8);
        appendLE(out, static_cast<std::uint8_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        out += static_cast<char>(TagInt16);
        appendLE(out, static_cast<std::uint16_t>(value), 2);
    } else {
        out += static_cast<char>(TagInt32);
        appendLE(out, static_cast<std::uint32_t>(value), 4);
    }
}

void appendText(std::string& out, std::string_view text)
{
    const std::u16string wide = cp1252::toUtf16(text);
    const std::string utf8 = cp1252::utf16ToUtf8(wide);
    // UTF-16 is taken when UTF-8 is no shorter. Byte E9 alone is 2 bytes either way and becomes a
    // TagWString of 1 unit; "né" is 3 bytes against 4 and ends as TagUtf8String. An empty text
    // meets 0 >= 0, so it is a TagWString of 0 units.
    if (utf8.size() >= 2 * wide.size()) {
        out += static_cast<char>(TagWString);
        appendLE(out, wide.size(), 4);
        for (char16_t u : wide)
            appendLE(out, u, 2);
    } else if (utf8 == text) {
        // UTF-8 equal to the 8-bit text means plain ASCII, so its bytes go out unchanged; from 256
        // bytes on they need the four-byte length.
        if (text.size() <= 255) {
            out += static_cast<char>(TagString);
            appendLE(out, text.size(), 1);
        } else {
            out += static_cast<char>(TagLString);
            appendLE(out, text.size(), 4);
        }
        out += text;
    } else {
        out += static_cast<char>(TagUtf8String);
        appendLE(out, utf8.size(), 4);
        out += utf8;
    }
}

void appendObject(std::string& out, const ObjectClass& cls, const std::vector<PropValue>& values)
{
    out += kSignature;
    appendShortString(out, cls.className);
    appendShortString(out, {});
    for (std::size_t i = 0; i < cls.props.size() && i < values.size(); ++i) {
        const PropDef& def = cls.props[i];
        const PropValue& v = values[i];
        // The variant must hold the type that def.kind names, since std::get throws otherwise.
        switch (def.kind) {
        case PropKind::Integer:
            appendShortString(out, def.name);
            appendInteger(out, std::get<std::int32_t>(v));
            break;
        case PropKind::Text: {
            const auto& text = std::get<std::string>(v);
            // A skipped text comes back from readObject() as an empty slot, not as an empty
            // string.
            if (text.empty() && !def.alwaysWritten)
                break;
            appendShortString(out, def.name);
            appendText(out, text);
            break;
        }
        case PropKind::Boolean:
            appendShortString(out, def.name);
            out += static_cast<char>(std::get<bool>(v) ? TagTrue : TagFalse);
            break;
        }
    }
    out += '\0'; // end of properties
    out += '\0'; // end of child objects
}

std::string writeFile(const ObjectClass& cls, const std::vector<std::vector<PropValue>>& objects)
{
    std::string out;
    appendLE(out, static_cast<std::uint32_t>(objects.size()), 4);
    for (const auto& values : objects)
        appendObject(out, cls, values);
    return out;
}

// A count of zero or less gives ok and no entries; bytes after the last declared entry are not
// looked at.
ReadResult readFile(std::string_view bytes, const ObjectClass& cls)
{
    ReadResult result;
    ByteReader in(bytes);
    if (!in.readLE(result.declaredCount)) {
        result.ok = false;
        result.error = "file is shorter than its entry count";
        return result;
    }
    // No reserve for the declared count: it comes from the file and may promise billions.
    for (std::int32_t i = 0; i < result.declaredCount; ++i) {
        ObjectValues values;
        // The failed entry is dropped while those before it stay in result.objects: a bad third
        // entry of five leaves two, and the error starts with "entry 3 of 5".
        if (auto error = readObject(in, cls, values)) {
            result.ok = false;
            result.error =
                "entry " + std::to_string(i + 1) + " of " + std::to_string(result.declaredCount) + ": " + *error;
            return result;
        }
        result.objects.push_back(std::move(values));
    }
    return result;
}

} // namespace korvix::objrec
