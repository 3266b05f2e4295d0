#pragma once

#include <QHeaderView>

namespace korvix {

// The server grid's title row: orange, black titles, and the sorted column's title moved right to
// make room for the sort mark at its left edge.
class ServerGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 18;

    explicit ServerGridHeader(QWidget* parent = nullptr);

    // state: 0 unsorted, 1 ascending, 2 descending.
    void setSortMark(int column, int state);
    int sortColumn() const { return m_sortColumn; }
    int sortState() const { return m_sortState; }
    // The title as painted, with the five blanks before a sorted column's title.
    QString paintedTitle(int column) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_sortColumn = 0;
    int m_sortState = 0;
};

} // namespace korvix
