#include "MapPictures.h"

#include "storage/DataFolder.h"
#include "storage/FileList.h"
#include "storage/Trace.h"

#include <QFile>
#include <QImageReader>

namespace korvix {
namespace fs = std::filesystem;

void MapPictures::load(const DataFolder& folder)
{
    loadFolders({folder.file("mappic"), folder.shareDir() / "mappic"});
}

void MapPictures::loadFolders(const std::vector<fs::path>& folders)
{
    for (const auto& folder : folders)
        loadFolder(folder);
}

void MapPictures::loadFolder(const fs::path& folder)
{
    // Windows matched "*.jpg" without regard to case, and users bring their folders from there.
    std::vector<std::string> files;
    listFiles(folder.string(), files, "*.jpg", false);
    for (const auto& file : files) {
        const fs::path path(file);
        const QString key = QFile::decodeName(QByteArray::fromStdString(path.stem().string()));
        // A later picture of a key already held would never be shown; it is not even decoded.
        if (m_firstIndex.contains(key))
            continue;
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(file)), "jpeg");
        reader.setAutoDetectImageFormat(false);
        // Hundreds of full-size pictures would take hundreds of megabytes; a tile needs this much.
        reader.setScaledSize(kPictureSize);
        QImage picture = reader.read();
        if (picture.isNull()) {
            // One broken file costs its picture, not the ones after it.
            trace::failure("mappic", file + ": " + reader.errorString().toStdString());
            continue;
        }
        m_firstIndex.insert(key, size());
        m_entries.push_back({key, picture.convertToFormat(QImage::Format_RGB32)});
    }
}

int MapPictures::indexOf(const QString& key) const
{
    return m_firstIndex.value(key, -1);
}

const QImage* MapPictures::pictureFor(const QString& codVersion, const QString& map) const
{
    int index = indexOf(codVersion + u'_' + map);
    if (index < 0)
        index = indexOf(QString::fromLatin1(kNoPictureKey));
    return index < 0 ? nullptr : &at(index).picture;
}

} // namespace korvix
