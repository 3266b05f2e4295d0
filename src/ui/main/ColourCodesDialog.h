#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace korvix {

namespace Ui {
class ColourCodesDialog;
}

// "Farbcodes": what each colour code of the games stands for, every caption in its colour.
class ColourCodesDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f7.Button1".
    static constexpr int kLanguageNumber = 7;

    explicit ColourCodesDialog(QWidget* parent = nullptr);
    ~ColourCodesDialog() override;

    // The caption of the code digit 0-9 (Label1 to Label10).
    QLabel* codeLabel(int digit) const;

private:
    std::unique_ptr<Ui::ColourCodesDialog> ui;
};

} // namespace korvix
