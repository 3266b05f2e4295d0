#pragma once

#include <QString>

#include <string_view>

class QObject;
class QWidget;

namespace korvix::own {

// The program's own texts beyond the design's "strarr" vocabulary: window titles, box items, group
// captions, grid headings, hints and messages. Each has a key of its own in the language files and a
// built-in text in one table (OwnTexts.cpp): German, except where the program has always shown English
// words (sort orders, key names), which a German file translates. A language applies them all at once after its
// "languageprefix", so that a file that starts empty ends as a complete template. Main thread only.

struct Entry
{
    std::string_view key;
    std::string_view german; // UTF-8
};

// Every own text, in the order a language looks them up.
const Entry* begin();
const Entry* end();

// The current text of `key`: the language's, else the built-in. A key the table lacks gives
// the key itself, so that a missing entry shows instead of hiding.
QString text(std::string_view key);
QString builtIn(std::string_view key);
void set(std::string_view key, const QString& text);
// Back to the built-in texts.
void reset();

// What of a control a bound text fills.
enum class Role {
    Title,   // a window's title, a group box's title, a menu's title
    Text,    // a label's, button's or action's text
    Tip,     // the tool tip
    Hint,    // a line edit's placeholder
    Items,   // a combo box's items: key + "." + position
    Headings // a table's column headings: key + "." + column
};

// Shows `key`'s text on the control now and again whenever a language is applied.
void bind(QObject* control, Role role, std::string_view key);
// Shows every bound text below and on `root` again, after the texts changed.
void refreshBound(QObject& root);

} // namespace korvix::own
