#pragma once

#include <QString>

namespace korvix::runtime {

// The program's message vocabulary: grid headings, message boxes, dialog prompts and the busy label,
// kept under the keys "strarr0" to "strarr55" of the language files. Built-in texts are German; a
// language replaces them all at once. Main thread only.
inline constexpr int kCount = 56;

// The current text of the key number; an unknown number gives an empty text.
QString text(int key);
// The German text the program is built with.
QString builtIn(int key);
// The language file's key: "strarr" and the number.
QString keyOf(int key);
void set(int key, const QString& text);
// Back to the built-in texts.
void reset();

} // namespace korvix::runtime
