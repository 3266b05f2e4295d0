/*
 * Lists matching files by reading a whole folder, sorting its entries by name and adding its files
 * before those of its subfolders. Results are appended, so what the caller's list already holds
 * stays.
 */
#include "FileList.h"

#include "Trace.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>

namespace korvix {
namespace fs = std::filesystem;

std::string appendPathPart(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

void listFiles(std::string_view folder, std::vector<std::string>& list, std::string_view pattern, bool subfolders)
{
    try {
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(folder), ec))
            entries.push_back(entry);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        const std::string pat(pattern);
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            // A symlink to a regular file counts as one. Without FNM_PERIOD, `*` also matches
            // names that start with a dot.
            if (entry.is_regular_file(ec) && ::fnmatch(pat.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                list.push_back(appendPathPart(folder, name));
        }
        if (!subfolders)
            return;
        for (const auto& entry : entries) {
            // Symlinked folders are not entered, since a link to a parent folder would make the
            // walk circle.
            if (entry.is_directory(ec) && !entry.is_symlink(ec))
                listFiles(appendPathPart(folder, entry.path().filename().string()), list, pattern, true);
        }
    } catch (const std::exception& e) {
        // Each level of the recursion catches its own exceptions, so a subfolder that throws does
        // not end the walk of its siblings.
        trace::failure("GetFiles", e.what());
    }
}

} // namespace korvix
