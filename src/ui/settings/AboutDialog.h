#pragma once

#include <QDialog>

#include <memory>

namespace korvix {

struct ProgramSettings;

namespace Ui {
class AboutDialog;
}

// The about box: borderless on black, the program's name and version, the credits of the shipped
// data and the links to the forum and the downloads. A click anywhere else closes it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f8.Button1".
    static constexpr int kLanguageNumber = 8;

    explicit AboutDialog(ProgramSettings& settings, QWidget* parent = nullptr);
    ~AboutDialog() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> ui;
    ProgramSettings& m_settings;
};

} // namespace korvix
