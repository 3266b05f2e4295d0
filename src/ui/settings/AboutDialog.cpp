#include "AboutDialog.h"

#include "settings/ProgramSettings.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/WebLinks.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui_AboutDialog.h"

#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// Links must stay readable on the black background.
QString link(const QString& url, const QString& text)
{
    // Passing both values in one arg() call replaces them in one pass, so a "%2" inside the
    // address is left alone.
    return u"<a href=\"%1\" style=\"color:#7fbfff\">%2</a>"_s.arg(url, text.toHtmlEscaped());
}

QPixmap programNamePicture()
{
    QPixmap picture(360, 90);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0.0, QColor(254, 189, 54));
    gradient.setColorAt(1.0, QColor(200, 60, 20));
    // Text is drawn with the pen, so the gradient has to go in through the pen's brush. It runs
    // over the full 90 pixels; letters around the middle get roughly (227, 125, 37).
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(picture.rect(), Qt::AlignCenter, u"Korvix2"_s);
    return picture;
}

} // namespace

AboutDialog::AboutDialog(ProgramSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::AboutDialog>())
    , m_settings(settings)
{
    ui->setupUi(this);
    ui->programNamePicture->setPixmap(programNamePicture());
    ui->programNamePicture->installEventFilter(this);
    ui->versionLabel->setText(u"Korvix2 "_s + QStringLiteral(KORVIX2_VERSION));
    own::bind(ui->creditsLabel, own::Role::Text, "about.credits");
    ui->supportForumLink->setProperty("ownTextLink", WebLinks::supportForum());
    ui->supportForumLink->setProperty("ownTextLinkStyle", u"color:#7fbfff"_s);
    own::bind(ui->supportForumLink, own::Role::Text, "link.supportforum");
    ui->downloadLink->setText(link(WebLinks::downloadPage(), u"Download"_s));
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The setting is read through the reference at each showing, so a change counts from the next
    // one on.
    FadeInEffect::fadeIn(*this, m_settings.fadeIn);
}

void AboutDialog::mousePressEvent(QMouseEvent* event)
{
    // The first call marks the event as handled; the second closes the dialog.
    event->accept();
    accept();
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->programNamePicture && event->type() == QEvent::MouseButtonPress) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace korvix
