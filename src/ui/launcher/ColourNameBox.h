#pragma once

#include <QWidget>

namespace korvix {

// A one-line box that shows a name in the games' colours as the launcher draws them: no extra
// spacing, its own grey for ^9, bold at 10 points when the name carries codes.
class ColourNameBox : public QWidget
{
    Q_OBJECT

public:
    explicit ColourNameBox(QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return m_name; }
    // The preview fills its face first; the server name box is drawn over its background.
    void setFilled(bool filled) { m_filled = filled; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    bool m_filled = true;
};

} // namespace korvix
