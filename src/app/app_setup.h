#pragma once
// What the program sets up around its window: Qt's own texts in the user's
// language, the application icon and the file named on the command line.
#include <QIcon>
#include <QLocale>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace norvelk {

// Registers the window's own resources (icon, guide, licence texts) once; the
// library is linked statically, so nothing else would pull them in.
void initAppResources();

// Loads Qt's translations for `locale` (file dialog, message-box buttons,
// context menus) from the folder Qt was installed with. Returns the installed
// translator, owned by `app`, or null when Qt has no translation for that language.
QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale);

// The program's icon, or a null icon when this Qt cannot draw SVG (its image
// plugin is missing): the window then keeps the platform's default.
QIcon applicationIcon();

// The path of a file handed over as "norvelk FILE": launchers may pass a
// file URL instead of a path, and a relative path is taken from the current
// folder so that the memo's "Файл: " line shows where the file lies.
QString fileFromCommandLine(const QString& argument);

} // namespace norvelk
