// The window program.
#include "app/app_setup.h"
#include "app/main_window.h"
#include "spelling/dictionary.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Ends the program once the window has painted for the first time: the start-up benchmark
// times the whole process up to the moment the window is there (NORVELK_EXIT_AFTER_SHOW).
class ExitAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !pending_) {
            pending_ = true;
            // After this paint has reached the screen; nothing is torn down, as nothing
            // after the first paint is being timed.
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool pending_ = false;
};

void describeApplication() {
    QCoreApplication::setApplicationName(QString::fromLatin1(norvelk::kApplicationTitle));
    // The settings file: ~/.config/Norvelk/Norvelk.conf.
    QCoreApplication::setOrganizationName(QString::fromLatin1(norvelk::kApplicationTitle));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1 (сборка %2)").arg(norvelk::ownVersion()).arg(norvelk::ownBuildNumber()));
}

// "norvelk FILE", as a file manager's "Open with" starts it.
void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(norvelk::TTstWndMain::caption());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("файл"), QStringLiteral("Работа для проверки (DOCX или PDF)"),
                                 QStringLiteral("[файл]"));
}

// --help and --version print and leave without a window, so that they work where there is no
// display (a terminal over ssh, a package's test): the GUI application would abort there before
// reading its arguments.
bool asksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--")
            break;
        if (a == "-h" || a == "-?" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        QCommandLineParser parser;
        describeOptions(parser);
        // Leaves through exit() with the text printed; a wrong option among them is told as usual.
        parser.process(app);
        return 0;
    }

    // The dictionary is built once, before the window opens, so that the first
    // check does not pay for it; it is inflated beside the set-up of the
    // application, which needs nothing of it.
    std::thread dictionaryLoad([] { norvelk::ruDict(); });
    QApplication app(argc, argv);
    describeApplication();
    QApplication::setWindowIcon(norvelk::applicationIcon());
    // The program's own texts are Russian whatever the locale; Qt's follow the desktop's language.
    norvelk::installQtTranslations(app, QLocale());

    dictionaryLoad.join();

    QCommandLineParser parser;
    describeOptions(parser);
    // After the dictionary thread has ended: a wrong option leaves through exit().
    parser.process(app);
    const QStringList files = parser.positionalArguments();

    // A damaged resource is told once, here, before the window is made.
    for (const QString& error : norvelk::ruDictLoadErrors())
        QMessageBox::critical(nullptr, QString::fromLatin1(norvelk::kApplicationTitle), error);
    norvelk::TTstWndMain window;
    // The window checks one file at a time; further names are left alone.
    if (!files.isEmpty())
        window.setPendingFile(norvelk::fileFromCommandLine(files.first()));
    if (!qEnvironmentVariableIsEmpty("NORVELK_EXIT_AFTER_SHOW"))
        window.installEventFilter(new ExitAfterFirstPaint(&window));
    window.show();
    return app.exec();
}
