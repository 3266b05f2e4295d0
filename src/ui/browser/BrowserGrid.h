#pragma once

#include "browser/FoundServers.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <vector>

namespace korvix {

class HostInfoPainter;

// The shown found servers as the browser grid shows them, from a copy taken at each refresh of the
// view: the probes keep writing into the list meanwhile, and the view never waits for them.
class BrowserGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        AnsweredRole = Qt::UserRole + 1,
        CountryCodeRole,
    };

    explicit BrowserGridModel(QObject* parent = nullptr);

    // Copies the shown records from the list; the row count follows them.
    void refresh(const FoundServerList& list);
    const std::vector<FoundServer>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FoundServer> m_rows;
};

// Row colours by answer and by selected or hovered row, the flag in column 0, the server name in its
// colour codes.
class BrowserGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    BrowserGridDelegate(const HostInfoPainter& hostInfo, QObject* parent = nullptr);

    void setHoveredRow(int row) { m_hovered = row; }
    int hoveredRow() const { return m_hovered; }
    static QColor rowColour(bool answered, bool selected, bool hovered);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const HostInfoPainter& m_hostInfo;
    int m_hovered = -1;
};

} // namespace korvix
