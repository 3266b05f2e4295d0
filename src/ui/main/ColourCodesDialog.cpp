/*
 * Paints the caption of each legend entry in the colour it describes, on a background chosen by
 * legibleBackground; the legend supplies text and colour, codeLabel() the matching label.
 */
#include "ColourCodesDialog.h"

#include "ui/widgets/ColourCodeLegend.h"
#include "ui_ColourCodesDialog.h"

#include <QPalette>

#include <array>

namespace korvix {

ColourCodesDialog::ColourCodesDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ColourCodesDialog>())
{
    ui->setupUi(this);
    for (const auto& entry : colourCodeLegend()) {
        // A legend digit must lie in 0-9: for others codeLabel() gives nullptr, and the label is
        // used without a check.
        QLabel* label = codeLabel(entry.digit);
        label->setText(entry.caption);
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, entry.colour);
        colours.setColor(QPalette::Window, legibleBackground(entry.colour));
        label->setPalette(colours);
    }
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

ColourCodesDialog::~ColourCodesDialog() = default;

QLabel* ColourCodesDialog::codeLabel(int digit) const
{
    const std::array<QLabel*, 10> labels{
        ui->colourCode0Label, ui->colourCode1Label, ui->colourCode2Label, ui->colourCode3Label, ui->colourCode4Label,
        ui->colourCode5Label, ui->colourCode6Label, ui->colourCode7Label, ui->colourCode8Label, ui->colourCode9Label};
    // The range is tested before the cast, so -1 never becomes a huge index.
    return digit >= 0 && digit <= 9 ? labels[static_cast<std::size_t>(digit)] : nullptr;
}

} // namespace korvix
