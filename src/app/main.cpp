// The window program.
#include "app/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(norvelk::kApplicationTitle));
    norvelk::TTstWndMain window;
    window.show();
    return app.exec();
}
