#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace korvix {

class FlagTable;

// The cells that every grid of servers and players draws alike: the country flag with the country
// and the provider beside it, and the ping in the colour of its scale.
class HostInfoPainter
{
public:
    explicit HostInfoPainter(const FlagTable& flags);

    // The flag of a country code, at most 16 × 16; empty when the code is empty or the flag table has
    // no picture for it.
    QPixmap flag(const QString& countryCode) const;
    // The flag at the cell's left, then the country and below it the provider at x + 20, both lines
    // inside the cell in `lineFont`.
    void paintHostInfo(QPainter& painter, const QRect& cell, const QFont& font, const QString& countryCode,
                       const QString& country, const QString& provider) const;

    // A 7 point variant of `font`, smaller where two of its lines would not fit `cellHeight`.
    static QFont lineFont(const QFont& font, int cellHeight);

    // Green for a near server through to red above 130 ms.
    static QColor pingColour(int ping);

private:
    const FlagTable& m_flags;
    mutable QHash<QString, QPixmap> m_cache;
};

} // namespace korvix
