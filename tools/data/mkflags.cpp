// korvix2-mkflags: writes the flags folder as 24-bit BMP files named by lower-case country code.
// Every two-letter famfamfam flag is taken at its own size; a code that ipranges.dat uses and
// famfamfam lacks comes from the larger iso-flags set, scaled down to famfamfam's 16 x 11.

#include "identity/IpRanges.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

const QSize kFlagSize(16, 11);

// famfamfam files that stand for a code under another name.
const std::map<QString, QString> kFamfamfamAliases = {
    {QStringLiteral("europeanunion"), QStringLiteral("eu")},
};

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// BMP keeps no transparency; the few transparent pixels are shown as the light grid background.
QImage flattened(const QImage& image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

// The iso-flags pictures draw the flag as a rounded card inside a transparent margin with a soft
// shadow; only the card itself should be scaled down.
QRect opaqueArea(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.rect();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) >= 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return image.rect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool writeBmp(const QImage& image, const QString& path)
{
    if (!flattened(image).save(path, "BMP")) {
        print(QStringLiteral("cannot write ") + path);
        return false;
    }
    return true;
}

QStringList joined(const std::set<QString>& codes)
{
    return QStringList(codes.begin(), codes.end());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        print(QStringLiteral("usage: korvix2-mkflags IPRANGES_DAT FAMFAMFAM_16X11_DIR ISO_FLAGS_DIR OUT_DIR"));
        return 2;
    }
    const QString rangesPath = args.at(1);
    const QDir famfamfam(args.at(2));
    const QDir isoFlags(args.at(3));
    QDir out(args.at(4));

    korvix::IpRanges ranges;
    const auto loaded = ranges.load(rangesPath.toStdString());
    if (!loaded || ranges.empty()) {
        print(QStringLiteral("cannot read the ranges from ") + rangesPath + QStringLiteral(" ") +
              QString::fromStdString(loaded.error()));
        return 1;
    }
    std::set<QString> usedCodes;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        usedCodes.insert(
            QString::fromLatin1(ranges[i].countryCode.data(), qsizetype(ranges[i].countryCode.size())).toLower());

    if (!famfamfam.exists() || !isoFlags.exists()) {
        print(QStringLiteral("missing flag source folder: ") + famfamfam.path() + QStringLiteral(" or ") +
              isoFlags.path());
        return 1;
    }
    if (!QDir().mkpath(out.path())) {
        print(QStringLiteral("cannot create ") + out.path());
        return 1;
    }
    // Start from an empty folder so that a code dropped from the sources leaves no stale picture.
    for (const QString& old : out.entryList({QStringLiteral("*.bmp")}, QDir::Files))
        out.remove(old);

    static const QRegularExpression twoLetters(QStringLiteral("^[a-z]{2}$"));
    std::set<QString> fromFamfamfam;
    for (const QFileInfo& file : famfamfam.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        QString code = file.completeBaseName();
        if (auto alias = kFamfamfamAliases.find(code); alias != kFamfamfamAliases.end())
            code = alias->second;
        if (!twoLetters.match(code).hasMatch() || fromFamfamfam.count(code))
            continue;
        const QImage image(file.filePath());
        if (image.isNull()) {
            print(QStringLiteral("cannot read ") + file.filePath());
            return 1;
        }
        if (!writeBmp(image, out.filePath(code + QStringLiteral(".bmp"))))
            return 1;
        fromFamfamfam.insert(code);
    }

    std::set<QString> fromIsoFlags;
    std::set<QString> missing;
    for (const QString& code : usedCodes) {
        if (fromFamfamfam.count(code))
            continue;
        const QString source = isoFlags.filePath(code + QStringLiteral(".png"));
        const QImage image(source);
        if (image.isNull()) {
            missing.insert(code);
            continue;
        }
        const QImage card = image.copy(opaqueArea(image));
        const QImage small = card.scaled(kFlagSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!writeBmp(small, out.filePath(code + QStringLiteral(".bmp"))))
            return 1;
        fromIsoFlags.insert(code);
    }

    // "00" sorts first, so the flag shown for a code without a picture (index 0) is a neutral one, and
    // "zz" is the unknown record of the ranges.
    QImage neutral(kFlagSize, QImage::Format_RGB32);
    neutral.fill(QColor(214, 214, 214));
    for (int x = 0; x < neutral.width(); ++x) {
        neutral.setPixelColor(x, 0, QColor(128, 128, 128));
        neutral.setPixelColor(x, neutral.height() - 1, QColor(128, 128, 128));
    }
    for (int y = 0; y < neutral.height(); ++y) {
        neutral.setPixelColor(0, y, QColor(128, 128, 128));
        neutral.setPixelColor(neutral.width() - 1, y, QColor(128, 128, 128));
    }
    for (const auto* name : {"00", "zz"}) {
        if (!writeBmp(neutral, out.filePath(QLatin1String(name) + QStringLiteral(".bmp"))))
            return 1;
    }

    std::set<QString> unusedFamfamfam;
    for (const QString& code : fromFamfamfam) {
        if (!usedCodes.count(code))
            unusedFamfamfam.insert(code);
    }
    print(QStringLiteral("flags written to %1: %2").arg(out.path()).arg(fromFamfamfam.size() + fromIsoFlags.size()));
    print(QStringLiteral("  from famfamfam: %1 (of them not used by the ranges: %2)")
              .arg(fromFamfamfam.size())
              .arg(joined(unusedFamfamfam).join(QLatin1Char(' '))));
    print(QStringLiteral("  from iso-flags: %1 (%2)")
              .arg(fromIsoFlags.size())
              .arg(joined(fromIsoFlags).join(QLatin1Char(' '))));
    if (!missing.empty())
        print(QStringLiteral("  used by the ranges, no flag in either source: ") +
              joined(missing).join(QLatin1Char(' ')));
    return 0;
}
