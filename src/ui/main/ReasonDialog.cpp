/*
 * Asks for one line of text in a modal dialog and draws the small pictures shown with the
 * question. The constructor wires the buttons once; after that each ask() call sets the title,
 * text and picture and runs the dialog until it is accepted or rejected. The line edit is the
 * state shared between calls: here only cancel() empties it, so ask() otherwise finds the previous
 * text and selects it.
 */
#include "ReasonDialog.h"

#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/WindowPlacement.h"
#include "ui_ReasonDialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

namespace korvix {
namespace {

constexpr QSize kPictureSize(153, 105);

// A figure leaving through a door: a kick.
void drawKick(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(96, 18, 36, 70);
    p.setBrush(QColor(60, 120, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(56, 30), 9, 9);
    p.setPen(QPen(QColor(60, 120, 200), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(56, 40, 60, 64);
    p.drawLine(60, 64, 50, 86);
    p.drawLine(60, 64, 74, 84);
    p.drawLine(58, 48, 72, 56);
    p.setPen(QPen(QColor(210, 0, 0), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(20, 56, 40, 56);
    p.drawLine(24, 46, 40, 46);
    p.drawLine(28, 66, 40, 66);
}

// A no-entry sign over a figure: a ban, with a clock for a temporary one.
void drawBan(QPainter& p, bool temporary)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 120, 200));
    p.drawEllipse(QPoint(76, 34), 10, 10);
    p.drawRoundedRect(62, 48, 28, 36, 8, 8);
    // No fill from here on, or the ring's disc would cover the figure drawn before it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(210, 0, 0), 8));
    p.drawEllipse(QPoint(76, 52), 40, 40);
    // Both ends lie on the ring: 28 across and 28 down from the centre (76, 52) is about 39.6,
    // against a radius of 40.
    p.drawLine(48, 80, 104, 24);
    if (!temporary)
        return;
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QPoint(128, 82), 18, 18);
    p.drawLine(128, 82, 128, 70);
    p.drawLine(128, 82, 137, 86);
}

// A speech bubble: a message.
void drawMessage(QPainter& p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(26, 14, 102, 60), 14, 14);
    QPainterPath tail;
    tail.moveTo(50, 70);
    tail.lineTo(42, 94);
    tail.lineTo(70, 72);
    tail.closeSubpath();
    p.setPen(QPen(QColor(60, 120, 200), 3));
    p.setBrush(QColor(220, 235, 255));
    // The tail starts at y 70 and 72, above the bubble's lower edge at 14 + 60 = 74, so the union
    // has one outline with no line between the two.
    p.drawPath(bubble.united(tail));
    p.setPen(QPen(QColor(60, 120, 200), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(44, 34, 110, 34);
    p.drawLine(44, 46, 110, 46);
    p.drawLine(44, 58, 88, 58);
}

} // namespace

ReasonDialog::ReasonDialog(std::function<bool()> fadeIn, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ReasonDialog>())
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ReasonDialog::cancel);
    connect(ui->reasonEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
    FadeInEffect::fadeOnEveryShow(*this, std::move(fadeIn));
}

// Defined here because the header only declares Ui::ReasonDialog, and unique_ptr needs the
// complete type to delete it.
ReasonDialog::~ReasonDialog() = default;

QPixmap ReasonDialog::picture(Picture picture)
{
    QPixmap pixmap(kPictureSize);
    // A new QPixmap has undefined contents, so it is filled before the drawing.
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case Picture::Kick:
        drawKick(painter);
        break;
    case Picture::Ban:
        drawBan(painter, false);
        break;
    case Picture::TempBan:
        drawBan(painter, true);
        break;
    case Picture::Message:
        drawMessage(painter);
        break;
    }
    return pixmap;
}

QString ReasonDialog::ask(QWidget* over, const QString& caption, const QString& explanation, Picture picture)
{
    setWindowTitle(caption);
    ui->explanationLabel->setText(explanation);
    ui->pictureLabel->setPixmap(ReasonDialog::picture(picture));
    // Typing replaces the kept text, while Enter at once gives it again.
    ui->reasonEdit->selectAll();
    ui->reasonEdit->setFocus();
    // The new text can change the size, and centring needs the final one.
    adjustSize();
    centreOver(*this, over);
    // Escape and the window's close button cancel too, but leave the text for the next time.
    return exec() == QDialog::Accepted ? ui->reasonEdit->text() : QString();
}

void ReasonDialog::cancel()
{
    ui->reasonEdit->clear();
    reject();
}

} // namespace korvix
