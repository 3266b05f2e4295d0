#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <vector>

namespace korvix {

class DataFolder;

// The pictures of the maps, read once at start-up from the JPEG files of the mappic folders and
// kept in the size a tile shows them, keyed by file name: "COD2_mp_toujane" for the map mp_toujane
// of Call of Duty 2, "nomap" for every map without a picture of its own.
class MapPictures
{
public:
    // Where a tile draws its picture; pictures are scaled to it once instead of at every paint.
    static constexpr QSize kPictureSize{166, 102};
    static constexpr const char* kNoPictureKey = "nomap";

    struct Entry
    {
        QString key;
        QImage picture;
    };

    // The data folder's mappic, then the shipped one, so that a user's picture wins over ours.
    void load(const DataFolder& folder);
    // Appends every *.jpg file of each folder (no subfolders) in name order; a key already held
    // keeps its first picture. A missing folder adds nothing; a file that does not decode as JPEG
    // is traced and skipped.
    void loadFolders(const std::vector<std::filesystem::path>& folders);

    // The position of the first entry with exactly this key (letter case counts), or -1.
    int indexOf(const QString& key) const;
    // The picture for a map of a server of that edition ("COD1", "COD1UO", "COD2"), else the
    // "nomap" picture, else null.
    const QImage* pictureFor(const QString& codVersion, const QString& map) const;

    int size() const { return static_cast<int>(m_entries.size()); }
    const Entry& at(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }

private:
    void loadFolder(const std::filesystem::path& folder);

    std::vector<Entry> m_entries;
    QHash<QString, int> m_firstIndex;
};

} // namespace korvix
