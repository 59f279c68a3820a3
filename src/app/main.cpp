// The window program.
#include "app/main_window.h"
#include "spelling/dictionary.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(norvelk::kApplicationTitle));
    // The dictionary is built once, before the window opens, so that the first
    // check does not pay for it; a damaged resource is told once, here.
    norvelk::ruDict();
    for (const QString& error : norvelk::ruDictLoadErrors())
        QMessageBox::critical(nullptr, QString::fromLatin1(norvelk::kApplicationTitle), error);
    norvelk::TTstWndMain window;
    window.show();
    return app.exec();
}
