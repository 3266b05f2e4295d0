#pragma once

#include <filesystem>
#include <string_view>

// The diagnostic trace: off unless a file is given (--trace FILE or $KORVIX2_TRACE). Every caught
// failure writes one line "operation MSG: reason". Never give it a password.
namespace korvix::trace {

bool open(const std::filesystem::path& file);
void openFromEnvironment();
void close();
bool enabled();
void line(std::string_view text);
// "operation MSG: message"
void failure(std::string_view operation, std::string_view message);

} // namespace korvix::trace
