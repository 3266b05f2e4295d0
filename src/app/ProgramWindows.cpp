#include "ProgramWindows.h"

#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/AboutDialog.h"
#include "ui/settings/SettingsDialog.h"

#include <QDialog>
#include <QStyle>

namespace korvix {

ProgramWindows::ProgramWindows(AppServices& services)
    : m_main(std::make_unique<MainWindow>(services))
    , m_settings(std::make_unique<SettingsDialog>(services.settings))
    , m_about(std::make_unique<AboutDialog>(services.settings))
{
    QObject::connect(m_main.get(), &MainWindow::settingsRequested, m_main.get(), [this] { showModal(*m_settings); });
    QObject::connect(m_main.get(), &MainWindow::aboutRequested, m_main.get(), [this] { showModal(*m_about); });
}

ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::showModal(QDialog& dialog)
{
    if (m_main->isVisible())
        dialog.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialog.size(), m_main->geometry()));
    dialog.exec();
}

} // namespace korvix
