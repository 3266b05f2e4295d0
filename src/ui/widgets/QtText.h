#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace korvix {

// Game and file texts are Windows-1252 bytes; widgets get QString.
QString fromGameText(std::string_view text);
std::string toGameText(const QString& text);
// A reply as the admin reads it: without the out-of-band header every reply starts with (and the
// "print" line of a printed reply), the other bytes that do not print shown as <FF>; a line end is
// kept as a line break.
QString visibleReply(std::string_view reply);
// A caption as data, without its mnemonic marks: "&&" stands for one "&", a lone "&" only marks
// the next letter. For captions sent to the server or compared, whatever the desktop added to them.
QString withoutMnemonic(const QString& caption);

} // namespace korvix
