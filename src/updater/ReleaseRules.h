#pragma once

#include "storage/Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::updater {

// What an update may do to an installation, shared by the updater and by `korvix2-cli release`, so
// that a maintainer never publishes a job list the updater would refuse.

// The updater's own state, in the installation's private library folder. Never a job's target.
inline constexpr std::string_view kStateFolder = "lib/korvix2";
inline constexpr std::string_view kIniFile = "autoupdate.ini";
inline constexpr std::string_view kLogFile = "updateLOG.txt";
// Present in an installation that a package manager keeps (the Debian package installs it): the
// updater leaves such an installation alone. Never a job's target either, so that no update can
// make an installation the updater's or take it away from it.
inline constexpr std::string_view kPackageMarker = "installed-by-package";

// Sizes a server may send: akt.txt, job lists and signature files; downloaded files.
inline constexpr std::size_t kMaxListBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t(256) << 20;
// Versions carried out in one run; a larger step is finished by the next runs.
inline constexpr int kMaxVersionsPerRun = 50;

struct Job
{
    std::string kind;
    std::string argument;
};

// A job line: trimmed; the kind before the first ':', the argument up to the second ':'.
Job parseJob(std::string_view line);

// The installation-relative path ('/' between steps; a '\' of a Windows list counts as '/') that an
// "upd" or "del" job names, when it is one of Korvix2's own files: bin/Korvix2, bin/Korvix2autoupdate,
// bin/korvix2-cli, a file below lib/korvix2/ (but the updater's autoupdate.ini and updateLOG.txt and
// the package marker), a file below share/korvix2/, share/applications/korvix2.desktop, an icon
// share/icons/hicolor/SIZE/apps/korvix2.*, a program's manual page share/man/man1/PROGRAM.1.gz,
// share/bash-completion/completions/korvix2-cli or share/metainfo/net.korvix2.korvix2.metainfo.xml. Else the reason the job is refused.
Result<std::string> jobTarget(std::string_view argument);

// The program of bin/ that an "end" job names ("Korvix2.exe", the design's name, is Korvix2); else the
// reason it is refused.
Result<std::string> endTarget(std::string_view argument);

} // namespace korvix::updater
