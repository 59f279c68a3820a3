// norvelk-check: the check of the window, run on files named on the command
// line, for scripts and for people who do not want the window.
#include "check/annotated_copy.h"
#include "check/check_run.h"
#include "check/outcome_report.h"
#include "cli/check_worker.h"
#include "spelling/dictionary.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace norvelk;

namespace {

constexpr int kExitUsage = 3;

// The program's own texts, written in English and translated by the files in translations/.
struct Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

void write(FILE* f, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), f);
}

void writeLine(const QString& text) {
    write(stdout, text + QLatin1Char('\n'));
}

QString usageText() {
    // The "KIND:" heading and the lines under it are the same in every language: the check service
    // reads the kinds of work from them (its parseWorkKinds), under whatever locale it runs.
    QString kinds = QStringLiteral("KIND:\n");
    for (const WorkKindInfo& k : workKinds())
        kinds +=
            QStringLiteral("  %1  %2\n").arg(QString::fromUtf8(k.name), -5).arg(QString::fromUtf8(k.caption));
    return Cli::tr("usage: norvelk-check --kind KIND [--json] [--paragraphs] [--places] [--annotate DIR] FILE...\n"
                   "       norvelk-check --version\n"
                   "\n"
                   "Checks each DOCX or PDF FILE as the window does and prints its remarks.\n") +
           QLatin1Char('\n') + kinds + QLatin1Char('\n') +
           Cli::tr("  --json        one JSON array with an object per file\n"
                   "  --paragraphs  also print the reader's paragraph list as FLAGS<TAB>TEXT\n"
                   "  --places      print each remark's places under it, one an indented line\n") +
           Cli::tr("  --annotate DIR  also write DIR/NAME-замечания.docx or .pdf, a copy of each checked\n"
                   "                  file with the remarks as Word comments or PDF annotations\n") +
           Cli::tr("\n"
                   "Exit status: 0 no remark, 1 remarks, 2 a message instead of remarks,\n"
                   "3 wrong usage; with several files the highest.\n");
}

int usageError(const QString& why) {
    write(stderr, QStringLiteral("norvelk-check: ") + why + QStringLiteral("\n") + usageText());
    return kExitUsage;
}

// Qt's own notices (the missing runtime folder on a server, colour profiles inside pictures) tell
// the user of the command line nothing and mix with a script's reading of stderr; NORVELK_DEBUG
// lets them through. A fatal message still reaches stderr before Qt ends the process.
void dropQtNotices(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Loads the translation of the user's language. As with the C library's own messages, LANGUAGE
// only chooses among languages once a locale other than C is set, so that LANG=C or LC_ALL=C gives
// English even under a desktop's LANGUAGE=ru. The language is read from the locale's name, so the
// locale itself need not be installed.
void installTranslation(QTranslator& translator) {
    QByteArray messages = qgetenv("LC_ALL");
    if (messages.isEmpty())
        messages = qgetenv("LC_MESSAGES");
    if (messages.isEmpty())
        messages = qgetenv("LANG");
    if (messages.isEmpty() || messages == "C" || messages == "POSIX" || messages.startsWith("C."))
        return;
    if (translator.load(QLocale::system(), QStringLiteral("norvelk-check"), QStringLiteral("_"),
                        QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);
}

// The place lines that outcomeTextLines puts among the memo's lines.
qsizetype placeLineCount(const CheckOutcome& out, bool places) {
    qsizetype n = 0;
    if (places && out.kind != CheckOutcome::Kind::Message)
        for (const RemarkPlaces& r : out.remarkPlaces)
            n += qsizetype(r.places.size()) + (r.documentWide ? 1 : 0);
    return n;
}

// With several files each block opens with its "Файл: " line, whatever the block holds (a message
// line, the paragraph list), so that every line can be told to its file; the memo's own "Файл: "
// line moves there rather than being said twice.
QStringList headedBlockLines(const QString& file, const CheckOutcome& out, bool paragraphs, bool places) {
    QStringList lines = outcomeTextLines(out, paragraphs, places);
    const QString fileLine = memoFileLine(file);
    if (out.kind != CheckOutcome::Kind::Message && !out.memo.isEmpty() && out.memo.front() == fileLine)
        lines.removeAt(lines.size() - out.memo.size() - placeLineCount(out, places));
    lines.prepend(fileLine);
    return lines;
}

// What one run of the program checks and how it tells it.
struct FilesToCheck {
    WorkKind kind{};
    QString kindName;
    bool json = false;
    bool paragraphs = false;
    bool places = false;
    QStringList files;
    QByteArrayList nativeFiles; // each file's name as bytes, or empty to encode the shown one
    QString annotateDir;        // where the annotated copies go; empty: none is written
};

// Checks every file and prints what it finds; the exit status of the run.
int checkFiles(const FilesToCheck& run) {
    CheckInput input;
    input.kind = run.kind;
    // Names typed by hand: a mistyped one, a folder or a file of another user is told as such.
    input.reportPathProblems = true;
    const bool titleWordsLoaded = loadTitleWords(input.titleWords);
    std::mutex pictureLock;
    input.pictureLock = &pictureLock;
    const CheckStages stages = defaultStages();
    // A damaged dictionary resource is reported like the window's error box,
    // before anything about the files; the dictionary is complete by then.
    bool loadErrorsTold = false;
    auto tellLoadErrors = [&] {
        if (loadErrorsTold)
            return;
        loadErrorsTold = true;
        for (const QString& error : ruDictLoadErrors())
            write(run.json ? stderr : stdout, QStringLiteral("error: ") + error + QStringLiteral("\n"));
        if (!titleWordsLoaded && !run.json)
            writeLine(QStringLiteral("error: ") + titleWordsLoadError());
    };

    int status = 0;
    QJsonArray results;
    for (qsizetype f = 0; f < run.files.size(); ++f) {
        const QString& file = run.files[f];
        // Shown in the "Файл: " line as well as the locale can decode it; opened by its bytes.
        input.path = file;
        input.nativePath = run.nativeFiles[f];
        const CheckOutcome out = runCheck(input, stages);
        tellLoadErrors();
        status = std::max(status, out.exitStatus());
        if (run.json)
            results.append(outcomeJson(file, run.kindName, out, run.paragraphs));
        else
            for (const QString& line : run.files.size() > 1
                                           ? headedBlockLines(file, out, run.paragraphs, run.places)
                                           : outcomeTextLines(out, run.paragraphs, run.places))
                writeLine(line);
        if (!run.annotateDir.isEmpty() && out.kind != CheckOutcome::Kind::Message) {
            const QString target = QDir(run.annotateDir).filePath(annotatedCopyName(file, out.isWord));
            const AnnotatedCopyResult copy = writeAnnotatedCopy(out, file, input.nativePath, target);
            if (!copy.written) {
                // The JSON on stdout stays one document; the line goes where the load errors go.
                write(run.json ? stderr : stdout,
                      QStringLiteral("error: ") + copy.error + QStringLiteral("\n"));
                status = std::max(status, 2);
            }
        }
    }
    if (run.json)
        write(stdout, QString::fromUtf8(QJsonDocument(results).toJson(QJsonDocument::Indented)));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("NORVELK_DEBUG"))
        qInstallMessageHandler(dropQtNotices);
    // Inflating the dictionary takes longer than anything else before the first
    // spell check, so it runs beside the application's set-up and the reading
    // of the first document; the spell check waits for it if it must.
    std::jthread dictionaryLoad([] { ruDict(); });
    // Text in text boxes is measured with real font metrics, which need a GUI
    // application; the offscreen platform gives them without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvelk-check"));
    QTranslator translator;
    installTranslation(translator);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The arguments as bytes, as the system gave them (the application has taken out its own
    // options by now, so they stand where `args` stands). A file name that is not valid in the
    // locale's encoding (a thesis named in code page 1251 on a UTF-8 system) loses its bytes when
    // decoded, and only its bytes open the file.
    QByteArrayList rawArgs;
    for (int i = 1; i < argc; ++i)
        rawArgs << QByteArray(argv[i]);
    auto nativeName = [&](qsizetype i) {
        return i < rawArgs.size() && QString::fromLocal8Bit(rawArgs[i]) == args[i] ? rawArgs[i]
                                                                                   : QByteArray();
    };

    QString kindName;
    bool json = false;
    bool paragraphs = false;
    bool places = false;
    bool serveChecks = false;
    QString annotateDir;
    QStringList files;
    QByteArrayList nativeFiles;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            files << a;
            nativeFiles << nativeName(i);
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--version")) {
            writeLine(QStringLiteral("norvelk-check %1 (build %2)")
                          .arg(QLatin1String(NORVELK_VERSION))
                          .arg(NORVELK_BUILD_NUMBER));
            return 0;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            write(stdout, usageText());
            return 0;
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--paragraphs")) {
            paragraphs = true;
        } else if (a == QLatin1String("--places")) {
            places = true;
        } else if (a == QLatin1String("--serve-checks")) {
            // norvelk-server's warm checker; not for people, so not in the usage text.
            serveChecks = true;
        } else if (a == QLatin1String("--kind")) {
            if (i + 1 >= args.size())
                return usageError(Cli::tr("--kind needs a value"));
            kindName = args[++i];
        } else if (a.startsWith(QLatin1String("--kind="))) {
            kindName = a.mid(7);
        } else if (a == QLatin1String("--annotate")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return usageError(Cli::tr("--annotate needs a folder"));
            annotateDir = args[++i];
        } else if (a.startsWith(QLatin1String("--annotate="))) {
            annotateDir = a.mid(11);
            if (annotateDir.isEmpty())
                return usageError(Cli::tr("--annotate needs a folder"));
        } else {
            return usageError(Cli::tr("unknown option %1").arg(a));
        }
    }
    if (serveChecks) {
        // Everything a check needs is made ready once, here, and inherited by every forked child.
        dictionaryLoad.join();
        const int served = cli::serveForkedChecks(
            0, [](const QByteArray& kindName, const QByteArray& file, const QByteArray& annotateDir) {
                const std::optional<WorkKind> kind = workKindByName(QString::fromUtf8(kindName));
                if (!kind)
                    return usageError(Cli::tr("unknown kind %1").arg(QString::fromUtf8(kindName)));
                FilesToCheck run;
                run.kind = *kind;
                run.kindName = QString::fromUtf8(kindName);
                run.json = true;
                run.files = {QString::fromLocal8Bit(file)};
                run.nativeFiles = {file};
                run.annotateDir = QString::fromLocal8Bit(annotateDir);
                return checkFiles(run);
            });
        std::_Exit(served);
    }
    if (kindName.isEmpty())
        return usageError(Cli::tr("--kind is required"));
    const std::optional<WorkKind> kind = workKindByName(kindName);
    if (!kind)
        return usageError(Cli::tr("unknown kind %1").arg(kindName));
    if (files.isEmpty())
        return usageError(Cli::tr("no file given"));

    FilesToCheck run;
    run.kind = *kind;
    run.kindName = kindName;
    run.json = json;
    run.paragraphs = paragraphs;
    run.places = places;
    run.files = files;
    run.nativeFiles = nativeFiles;
    run.annotateDir = annotateDir;
    const int status = checkFiles(run);
    // Everything is said: the process ends without tearing down what it built.
    // Taking down the application alone would load the whole font
    // configuration only to free it again (the font database's destructor asks
    // for the current configuration), and the dictionary is never freed anyway.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
