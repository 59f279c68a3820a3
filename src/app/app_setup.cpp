#include "app/app_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>

// Q_INIT_RESOURCE names a function of the global namespace.
static void registerAppResources() {
    Q_INIT_RESOURCE(norvelk_app);
}

namespace norvelk {

void initAppResources() {
    static const bool registered = (registerAppResources(), true);
    (void)registered;
}

QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale) {
    // Only qtbase: the window uses nothing of Qt's other modules that shows text.
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QIcon applicationIcon() {
    initAppResources();
    QIcon icon(QStringLiteral(":/app/norvelk.svg"));
    // Without the SVG plugins the icon exists but draws nothing.
    if (icon.pixmap(32, 32).isNull())
        return {};
    return icon;
}

QString fileFromCommandLine(const QString& argument) {
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

} // namespace norvelk
