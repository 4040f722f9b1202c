// The startup benchmark's reference: a QApplication and a shown 1280 × 720 QWidget, with the same
// first-frame probe as the program.
#include "host/first_frame_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1280, 720);
    installFirstFrameProbe(window);
    window->show();
    return app.exec();
}
