// korvix2-screenshot FILE.png: the whole X screen as a PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvix2-screenshot FILE.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen. A failed grab gives a null pixmap, whose save returns
    // false, so one message covers a missing screen, grab or write.
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "korvix2-screenshot: cannot grab the screen\n");
        return 1;
    }
    return 0;
}
