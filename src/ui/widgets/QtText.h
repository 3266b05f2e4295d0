#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace korvix {

// Game and file texts are Windows-1252 bytes; widgets get QString.
QString fromGameText(std::string_view text);
std::string toGameText(const QString& text);
// A reply as received, with the bytes that do not print shown as <FF>, <0A> is kept as a line break.
QString visibleReply(std::string_view reply);

} // namespace korvix
