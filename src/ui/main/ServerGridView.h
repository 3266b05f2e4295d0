#pragma once

#include <QPoint>
#include <QTableView>

namespace korvix {

class ServerGridHeader;

// The server grid: tracks the row and column under the mouse, moves rows by dragging their first
// column, and reports every change of the visible rows so that the poller follows at once.
class ServerGridView : public QTableView
{
    Q_OBJECT

public:
    explicit ServerGridView(QWidget* parent = nullptr);

    int hoverIndex() const { return m_hoverIndex; }
    int mouseColumn() const { return m_mouseColumn; }
    ServerGridHeader* header() const;
    // Makes `row` (-1: none) the current row without selecting, scrolling or reporting it, so that
    // the keyboard and the focus frame start from the server selected elsewhere.
    void followSelectedRow(int row);

    // Runs `refresh` without reporting the scrolling that a change of the row count causes.
    template <typename F>
    void quietly(F&& refresh)
    {
        const bool was = m_quiet;
        m_quiet = true;
        refresh();
        m_quiet = was;
    }

Q_SIGNALS:
    // Row `from` was dragged onto row `to`.
    void rowMoved(int from, int to);
    // The user made `row` the current row (click or keys).
    void rowSelected(int row);
    // Scrolling, resizing or a released mouse button may have changed the visible rows.
    void visibleRowsMayHaveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void reportVisibleRows();

    int m_hoverIndex = 0;
    int m_mouseColumn = 0;
    int m_dragRow = -1;
    bool m_dragging = false;
    bool m_quiet = false;
    QPoint m_pressPos;
};

} // namespace korvix
