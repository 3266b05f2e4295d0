// korvix2-mknomap FILE.jpg: draws the shipped "nomap" tile, the picture of every map that has no
// picture of its own: a dark field with a faint map grid and a folded sheet, no game content.

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

constexpr int kWidth = 166;
constexpr int kHeight = 102;

void drawGrid(QPainter& painter)
{
    painter.setPen(QPen(QColor(120, 140, 160, 60), 1));
    for (int x = 7; x < kWidth; x += 16)
        painter.drawLine(x, 0, x, kHeight);
    for (int y = 3; y < kHeight; y += 16)
        painter.drawLine(0, y, kWidth, y);
}

// A sheet folded in three, as a map lies on a table, with a dashed route across it.
void drawFoldedSheet(QPainter& painter)
{
    const QPointF top[] = {{55, 28}, {72, 22}, {94, 28}, {111, 22}};
    const QPointF bottom[] = {{55, 80}, {72, 74}, {94, 80}, {111, 74}};
    QPainterPath outline;
    outline.moveTo(top[0]);
    for (const QPointF& p : top)
        outline.lineTo(p);
    outline.lineTo(bottom[3]);
    for (int i = 2; i >= 0; --i)
        outline.lineTo(bottom[i]);
    outline.closeSubpath();
    painter.fillPath(outline, QColor(200, 210, 220, 40));
    painter.setPen(QPen(QColor(190, 205, 220, 200), 1.5));
    painter.drawPath(outline);
    painter.setPen(QPen(QColor(190, 205, 220, 110), 1));
    for (int i = 1; i <= 2; ++i)
        painter.drawLine(top[i], bottom[i]);

    QPen route(QColor(254, 189, 54, 220), 1.5, Qt::DashLine);
    painter.setPen(route);
    QPainterPath path;
    path.moveTo(61, 70);
    path.cubicTo(70, 50, 86, 66, 92, 46);
    path.cubicTo(96, 36, 102, 40, 104, 34);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(254, 189, 54));
    painter.drawEllipse(QPointF(104, 34), 2.5, 2.5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvix2-mknomap FILE.jpg\n");
        return 2;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient field(0, 0, kWidth, kHeight);
    field.setColorAt(0, QColor(58, 68, 82));
    field.setColorAt(1, QColor(22, 26, 33));
    painter.fillRect(image.rect(), field);
    drawGrid(painter);
    drawFoldedSheet(painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 90)) {
        std::fprintf(stderr, "korvix2-mknomap: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
