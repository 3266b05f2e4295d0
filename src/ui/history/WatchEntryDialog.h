#pragma once

#include "history/WatchList.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace korvix {

// "Spieler beobachten": kind, value and note of a new watch list entry, prefilled by the window it is
// opened from. Accepted only with a value that can be watched; the reason is shown under the fields.
class WatchEntryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WatchEntryDialog(QWidget* parent = nullptr);

    void prefill(const history::WatchEntry& entry);
    // The entry as filled in, with the desktop user and the current time; nullopt with a value that
    // cannot be watched (the reason is then shown).
    std::optional<history::WatchEntry> filledIn();

    QComboBox* kindBox() const { return m_kind; }
    QLineEdit* valueEdit() const { return m_value; }
    QLineEdit* noteEdit() const { return m_note; }
    QLabel* problemLabel() const { return m_problem; }

    void accept() override;

    // Who adds an entry from the desktop: the login name.
    static std::string desktopUser();

private:
    QComboBox* m_kind = nullptr;
    QLineEdit* m_value = nullptr;
    QLineEdit* m_note = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace korvix
