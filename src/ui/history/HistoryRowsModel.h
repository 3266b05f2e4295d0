#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QGroupBox;
class QLayout;
class QTableView;
class QWidget;

namespace korvix {

// The rows of one list of the player history window: texts per column, an optional picture (a flag)
// before the first column and a number that says what the row stands for (a player's id, a match).
// The headings are own texts "KEY.COLUMN", read when shown so that a new language needs no refill.
class HistoryRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Row
    {
        QStringList cells;
        QPixmap picture;
        std::int64_t id = 0;
    };

    HistoryRowsModel(std::string headingKey, int columns, QObject* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    // The number of the row, or 0 outside.
    std::int64_t idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::string m_headingKey;
    int m_columns;
    std::vector<Row> m_rows;
};

// A read-only grid of whole rows over `model`, as the history windows show their lists.
QTableView* makeHistoryGrid(QWidget* parent, const QString& name, HistoryRowsModel* model);
// A group titled with the own text `titleKey` around `content`, with `below` under it where given.
QGroupBox* makeTitledGroup(QWidget* parent, const QString& name, std::string_view titleKey, QWidget* content,
                           QLayout* below = nullptr);

} // namespace korvix
