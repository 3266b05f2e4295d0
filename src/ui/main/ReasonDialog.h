#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <memory>

namespace korvix {

namespace Ui {
class ReasonDialog;
}

// The small dialog "Grund" that asks for the text a player action sends first: a reason before a
// kick or ban, or the message itself. The field keeps its text between uses, so the same reason can
// be given to several players in a row.
class ReasonDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f4.Button1".
    static constexpr int kLanguageNumber = 4;

    enum class Picture { Kick, Ban, TempBan, Message };

    explicit ReasonDialog(std::function<bool()> fadeIn, QWidget* parent = nullptr);
    ~ReasonDialog() override;

    // Shows the dialog modally over `over` and gives the field's text; empty when the user cancelled
    // or left the field empty.
    QString ask(QWidget* over, const QString& caption, const QString& explanation, Picture picture);

    // The 153 × 105 picture of the command on white.
    static QPixmap picture(Picture picture);

private:
    void cancel();

    std::unique_ptr<Ui::ReasonDialog> ui;
};

} // namespace korvix
