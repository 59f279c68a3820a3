// The main window under the offscreen platform.
#include "app/app_setup.h"
#include "app/main_window.h"
#include "check/outcome_report.h"
#include "check/qt_print.h"
#include "records/errors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

using namespace norvelk;

namespace {

// Turns UTF-8 literals into QString so the Cyrillic captions and messages compare as text.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The application lives from the first test to the last and is destroyed
// before the program's static objects: QTest keeps a pointing device owned by
// it, which must not outlive the registry of input devices.
class QtEnvironment : public ::testing::Environment {
  public:
    // Picks the offscreen platform unless one is already set, before QApplication reads the
    // variable.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // No window of these tests asks the update server this machine may have configured.
        qputenv("NORVELK_UPDATE_SERVER", "");
        // argc_ and argv_ are members because QApplication keeps references to them for as long as
        // it lives.
        app_ = std::make_unique<QApplication>(argc_, argv_);
        // The windows of these tests keep their geometry here, not in the user's settings.
        settingsDir_ = std::make_unique<QTemporaryDir>();
        // Sends user-scope native settings into the temporary directory; the organisation name
        // lets QSettings() be built with no arguments in the tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_->path());
        QCoreApplication::setOrganizationName(QStringLiteral("NorvelkTest"));
    }
    void TearDown() override {
        app_.reset();
        settingsDir_.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> settingsDir_;
    int argc_ = 1;
    // Writable storage for argv[0]: nine bytes hold test_app and its closing zero.
    char name_[9] = "test_app";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, so gtest runs SetUp before the first test; gtest owns
// the environment object.
[[maybe_unused]] const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One recorded message box: its icon and its text.
struct Box {
    QMessageBox::Icon icon;
    QString text;
};

// A window whose message boxes are recorded instead of shown.
struct Fixture {
    // Every box the window would have shown, in order.
    std::vector<Box> boxes;
    // Counts the readers a run created; zero shows that a drop was turned down before any reading.
    int readersMade = 0;
    std::unique_ptr<TTstWndMain> window;

    // Wraps the stages' reader factory so each call is counted, then hands the call on unchanged.
    explicit Fixture(CheckStages stages = defaultStages()) {
        auto factory = stages.createReader;
        stages.createReader = [this, factory](DocumentFormat f) {
            ++readersMade;
            return factory(f);
        };
        window = std::make_unique<TTstWndMain>(std::move(stages));
        // Sends showMessage into boxes, so no modal dialog blocks the test.
        window->setMessageSink([this](QMessageBox::Icon icon, const QString& text) {
            boxes.push_back({icon, text});
        });
    }

    // Sends the drag-enter and the drop a real drag would send, with the paths as file URLs. Both
    // must be accepted even for an unusable set of files, because the window reports problems only
    // after the drop.
    void drop(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        QCoreApplication::processEvents(); // the run follows the finished drop
    }

    QString memoText() const { return window->memoText(); }
    Qt::Alignment memoAlignment() const {
        return window->memo()->document()->defaultTextOption().alignment();
    }
};

// A reader that loads nothing and sets gutterSections to 1 in analyse; word decides what isWord
// returns.
class FakeReader : public TDocumentReader {
  public:
    explicit FakeReader(bool word) : word_(word) {}
    // Clears the properties, so a reused reader starts empty.
    void load(const QString&) override { props_.reset(); }
    // This one property leads to the gutter remark that appears in the run tests.
    void analyse() override { props_[gutterSections] = 1; }
    bool isWord() const override { return word_; }

  private:
    bool word_;
};

// Expects twelve centred, read-only memo lines of instructions, eight kind buttons from left to
// right with none checked, and a disabled open button. It also expects an idle update timer.
TEST(Window, InitialState) {
    Fixture f;
    TTstWndMain& w = *f.window;
    EXPECT_EQ(w.windowTitle(), u("Предварительная проверка ВКР, НКР, НИР, КуП, КуР Кирвелон") +
                                   buildCaptionSuffix(ownBuildNumber()));
    const QStringList lines = f.memoText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines, TTstWndMain::initialMemoLines());
    EXPECT_TRUE(lines[0].isEmpty());
    EXPECT_EQ(lines[1],
              u("Программа не проверяет названия факультета и кафедры, фамилию студента на титульном "
                "листе и "));
    EXPECT_EQ(lines[6], u("после символа \"|\"."));
    EXPECT_EQ(lines[11], u("кнопкой на панели инструментов."));
    EXPECT_TRUE(f.memoAlignment() & Qt::AlignHCenter);
    EXPECT_TRUE(w.memo()->isReadOnly());

    EXPECT_FALSE(w.openButton()->isEnabled());
    const char* captions[] = {
        "ВКР бакалавра", "ВКР магистра", "ВКР специалиста", "НКР аспиранта", "НИР", "КуП", "КуР", "Пр"};
    int x = w.openButton()->x();
    for (size_t i = 0; i < 8; ++i) {
        QRadioButton* rb = w.kindButton(workKinds()[i].kind);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->text(), u(captions[i]));
        EXPECT_FALSE(rb->isChecked());
        // The window is shown so the layout gives the buttons positions; x must grow from one
        // button to the next.
        w.show();
        EXPECT_GT(rb->x(), x) << captions[i]; // left to right
        x = rb->x();
    }
    EXPECT_EQ(w.openDialog()->windowTitle(), u("Открытие работы для проверки"));
    EXPECT_EQ(w.openDialog()->nameFilters(), QStringList{u("Работа для проверки (*.docx *.pdf)")});
    EXPECT_FALSE(w.timer()->isActive());
    // The nineteen title words are what checkStructure receives, as the run test shows.
    EXPECT_EQ(w.titleWords().size(), 19);
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_TRUE(f.boxes.empty());
}

// Answers the next modal file dialog: records the name it suggests, then
// accepts `path` (or cancels when it is empty).
struct DialogAnswer {
    // The first file the dialog had selected when it appeared.
    QString suggested;
    bool seen = false;
    // Must be called before the action that opens the dialog; the zero-delay timer then fires
    // inside the dialog's own modal loop.
    void arm(const QString& path) {
        QTimer::singleShot(0, [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            suggested = dialog->selectedFiles().value(0);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            // Calls accept through QDialog's public interface after the file is selected.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
};

TEST(Window, OpenActionWaitsForAKind) {
    Fixture f;
    TTstWndMain& w = *f.window;
    w.show();
    EXPECT_FALSE(w.openAction()->isEnabled());
    EXPECT_FALSE(w.openButton()->isEnabled());
    EXPECT_EQ(w.openAction()->shortcut(), QKeySequence(QKeySequence::Open));
    // The disabled button still answers the mouse resting on it with its tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.openButton()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(w.openButton(), &help);
    EXPECT_EQ(QToolTip::text(), u("Сначала укажите вид работы"));
    QToolTip::hideText();

    // Picking any kind enables both the open action and the open button.
    QRadioButton* rb = w.kindButton(WorkKind::Kyp);
    QTest::mouseClick(rb, Qt::LeftButton);
    EXPECT_TRUE(rb->isChecked());
    EXPECT_TRUE(w.openAction()->isEnabled());
    EXPECT_TRUE(w.openButton()->isEnabled());
    EXPECT_TRUE(w.openButton()->toolTip().startsWith(u("Открытие работы для проверки")))
        << w.openButton()->toolTip().toStdString();
}

// The dialog accepts a .txt file, but the check turns it down with an information box; the base
// name is still recorded.
TEST(Window, OpenButtonRunsTheChosenFile) {
    Fixture f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    f.window->kindButton(WorkKind::Asp)->click();
    bool sawDialog = false;
    // Scheduled before the click, so it runs inside the dialog's modal loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = dialog == f.window->openDialog();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    f.window->openButton()->click();
    EXPECT_TRUE(sawDialog);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, u("Укажите (перетащите) файл формата docx или pdf"));
    EXPECT_EQ(f.window->testData().fileName, u("notes"));
}

// Each case uses a fresh window; a rejected drop must leave the memo as it was and create no
// reader.
TEST(Window, DropsThatEndInAnInformationBox) {
    struct Case {
        const char* name;
        QStringList paths;
        bool pickKind;
        const char* message;
    } cases[] = {
        {"two files", {u("/tmp/a.docx"), u("/tmp/b.docx")}, true, "Перетащите один файл..."},
        {"no file", {}, true, "Перетащите один файл..."},
        {"a text file", {u("/tmp/notes.txt")}, true, "Укажите (перетащите) файл формата docx или pdf"},
        {"no kind picked", {u("/tmp/a.docx")}, false, "Укажите вид работы"},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.pickKind)
            f.window->kindButton(WorkKind::Bak)->setChecked(true);
        const QString before = f.memoText();
        f.drop(c.paths);
        ASSERT_EQ(f.boxes.size(), 1u) << c.name;
        EXPECT_EQ(f.boxes[0].icon, QMessageBox::Information) << c.name;
        EXPECT_EQ(f.boxes[0].text, u(c.message)) << c.name;
        EXPECT_EQ(f.readersMade, 0) << c.name;
        EXPECT_EQ(f.memoText(), before) << c.name;
    }
}

TEST(Window, UnreadableWordFileGivesErrorBoxAndKeepsMemo) {
    Fixture f; // this build's stages: every document fails to parse
    f.window->kindButton(WorkKind::Mag)->setChecked(true);
    f.drop({u("/tmp/Диплом.DOCX")});
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(f.boxes[0].text,
              u("Ошибка при работе с документом. Попробуйте открыть документ в MS Word и сохранить "
                "его в другом формате, затем вернуться к исходному формату."));
    EXPECT_EQ(f.memoText(), TTstWndMain::initialMemoLines().join(QLatin1Char('\n')));
    EXPECT_EQ(f.window->testData().fileName, u("Диплом"));
    // Picking the master's kind gives level code 1.
    EXPECT_EQ(f.window->testData().levelCode, u("1"));
}

TEST(Window, RunShowsNumberedRemarksLeftAlignedUnderWaitCursor) {
    CheckStages stages;
    bool waitCursorDuringRun = false;
    std::mutex* lockSeen = nullptr;
    stages.createReader = [&](DocumentFormat fmt) -> std::unique_ptr<TDocumentReader> {
        // Sampled in the reader factory, that is, during the run.
        waitCursorDuringRun =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return std::make_unique<FakeReader>(fmt == DocumentFormat::Word);
    };
    // Adds a remark with the title-word count. The font tags do not reach the memo, which shows "*
    // Слов титула: 19".
    stages.checkStructure = [](ParagraphList&, DOC_TEST_DATA&, QStringList& r,
                               const QStringList& titleWords) {
        r << u("<font color=\"green\"/>* Слов титула: ") + QString::number(titleWords.size()) +
                 u("<font color=\"black\"/>");
    };
    stages.checkPictures = [&](TDocumentReader&, DOC_TEST_DATA&, std::mutex& m) {
        lockSeen = &m;
        return true;
    };
    Fixture f(stages);
    f.window->kindButton(WorkKind::Spec)->setChecked(true);
    f.drop({u("/tmp/work.docx")});
    EXPECT_TRUE(f.boxes.empty());
    // A line naming the file comes first. Then come the numbered remarks in order: the structure
    // remark, then the gutter remark raised by FakeReader.
    EXPECT_EQ(f.memoText(), u("Файл: /tmp/work.docx\n1. * Слов титула: 19\n"
                              "2. Размер переплета в параметрах страницы должен равняться нулю."));
    // The remarks come as a list in place of the instructions.
    EXPECT_TRUE(f.window->remarksList()->isVisibleTo(f.window.get()));
    EXPECT_FALSE(f.window->memo()->isVisibleTo(f.window.get()));
    EXPECT_TRUE(waitCursorDuringRun);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The pictures stage receives the window's own lock.
    EXPECT_EQ(lockSeen, &f.window->pictureLock());
}

// The memo is cleared before analysis, so an exception thrown by the reader leaves it empty, and
// the exception's text goes into the box.
TEST(Window, ErrorAfterTheMemoWasClearedLeavesItEmpty) {
    CheckStages stages;
    struct Throwing : FakeReader {
        Throwing() : FakeReader(false) {}
        void analyse() override { throw NorvelkError(u("Страница 3 повреждена")); }
    };
    stages.createReader = [](DocumentFormat) { return std::make_unique<Throwing>(); };
    Fixture f(stages);
    f.window->kindButton(WorkKind::Nir)->setChecked(true);
    f.drop({u("/tmp/r.pdf")});
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, u("Страница 3 повреждена"));
    EXPECT_TRUE(f.memoText().isEmpty());
}

TEST(Window, SpellCheckErrorBoxComesWithTheRemarks) {
    CheckStages stages;
    stages.createReader = [](DocumentFormat) { return std::make_unique<FakeReader>(false); };
    // A failing spell check puts its error in a box while the run still lists its remarks, plus
    // one remark that names the file.
    stages.spellCheck = [](const ParagraphList&, DOC_TEST_DATA&, UnknownWordList&, QString& error) {
        error = u("Сбой словаря");
        return false;
    };
    Fixture f(stages);
    f.window->kindButton(WorkKind::Bak)->setChecked(true);
    f.drop({u("/tmp/t.pdf")});
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(f.boxes[0].text, u("Сбой словаря"));
    EXPECT_EQ(f.memoText(),
              u("Файл: /tmp/t.pdf\n1. Размер переплета в параметрах страницы должен равняться нулю.\n"
                "2. *** Ошибка при проверке орфографии в документе.t.pdf"));
}

TEST(Window, MessageBoxCarriesTitleAndIcon) {
    Fixture f;
    // With no sink, showMessage opens a real QMessageBox, which the timer below closes.
    f.window->setMessageSink(nullptr);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    f.window->showMessage(QMessageBox::Critical, u("Снимите защиту с документа."));
    EXPECT_EQ(title, u("Norvelk"));
    EXPECT_EQ(text, u("Снимите защиту с документа."));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// Returns an empty array when the file cannot be opened, so the size assertion fails.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Window, SaveWritesTheShownRemarksInUtf8) {
    CheckStages stages;
    stages.createReader = [](DocumentFormat) { return std::make_unique<FakeReader>(true); };
    stages.checkStructure = [](ParagraphList&, DOC_TEST_DATA&, QStringList& r, const QStringList&) {
        r << u("* Ёмкость «раздела» — 3 стр.");
    };
    Fixture f(stages);
    TTstWndMain& w = *f.window;
    EXPECT_FALSE(w.saveAction()->isEnabled()) << "the instructions are not remarks";
    EXPECT_FALSE(w.saveButton()->isEnabled());
    EXPECT_EQ(w.saveAction()->shortcut(), QKeySequence(QKeySequence::Save));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name has two dots; the suggested name keeps everything before the last suffix.
    const QString checked = dir.filePath(u("Диплом.v2.docx"));
    w.kindButton(WorkKind::Mag)->click();
    f.drop({checked});
    ASSERT_TRUE(f.boxes.empty());
    EXPECT_TRUE(w.saveAction()->isEnabled());
    EXPECT_TRUE(w.saveButton()->isEnabled());
    EXPECT_EQ(w.statusText(), u("Вид работы: ВКР магистра. Файл: ") + checked);

    const QString target = dir.filePath(u("замечания к работе.txt"));
    DialogAnswer answer;
    answer.arm(target);
    w.saveAction()->trigger();
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.suggested, dir.filePath(u("Диплом.v2-замечания.txt")));
    // A head naming the work, its kind and the day, as the service's page writes it, then the
    // remarks exactly as the memo shows them.
    const QStringList written = QString::fromUtf8(readAll(target)).split(u'\n');
    ASSERT_GE(written.size(), 6);
    EXPECT_EQ(written[0], u("Работа: Диплом.v2.docx"));
    EXPECT_EQ(written[1], u("Вид работы: ВКР магистра"));
    EXPECT_TRUE(written[2].startsWith(u("Дата проверки: ") + QDate::currentDate().toString(u("dd.MM.yyyy"))))
        << written[2].toStdString();
    EXPECT_TRUE(written[3].isEmpty());
    // From the fifth line on, the file equals the memo with a trailing line end.
    EXPECT_EQ(written.mid(4).join(u'\n'), f.memoText() + u("\n"));
    EXPECT_EQ(written.value(5), u("1. * Ёмкость «раздела» — 3 стр."));

    // A folder that is not there: an error box, and no file claims to hold the remarks.
    const QString nowhere = dir.filePath(u("нет такой папки/замечания.txt"));
    // A folder that does not exist makes the save fail, with the path in the error text.
    EXPECT_FALSE(w.saveRemarks(nowhere));
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(f.boxes[0].text.contains(nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(Window, NothingToSaveOnceTheMemoIsCleared) {
    CheckStages stages;
    struct Throwing : FakeReader {
        Throwing() : FakeReader(false) {}
        void analyse() override { throw NorvelkError(u("Страница 3 повреждена")); }
    };
    bool fail = false;
    stages.createReader = [&](DocumentFormat) -> std::unique_ptr<TDocumentReader> {
        if (fail)
            return std::make_unique<Throwing>();
        return std::make_unique<FakeReader>(false);
    };
    Fixture f(stages);
    f.window->kindButton(WorkKind::Nir)->click();
    f.drop({u("/tmp/r.pdf")});
    ASSERT_TRUE(f.window->saveAction()->isEnabled());
    // A wrong file type leaves the memo, and what can be saved, as they were.
    f.drop({u("/tmp/r.txt")});
    EXPECT_TRUE(f.window->saveAction()->isEnabled());
    fail = true;
    f.drop({u("/tmp/r.pdf")});
    EXPECT_TRUE(f.memoText().isEmpty());
    // The cleared memo disables Save and empties the status line.
    EXPECT_FALSE(f.window->saveAction()->isEnabled());
    EXPECT_TRUE(f.window->statusText().isEmpty());
}

TEST(Window, FileFromTheCommandLineIsCheckedOnceAKindIsPicked) {
    // A real example document from the source tree, read and checked by defaultStages.
    const QString example = QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx");
    ASSERT_TRUE(QFile::exists(example));
    Fixture f; // the real stages: the example is read and checked
    TTstWndMain& w = *f.window;
    w.setPendingFile(fileFromCommandLine(QUrl::fromLocalFile(example).toString()));
    EXPECT_EQ(w.pendingFile(), example);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.readersMade, 0) << "no kind picked yet";
    EXPECT_TRUE(w.statusText().contains(example));

    w.kindButton(WorkKind::Bak)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.readersMade, 1);
    EXPECT_TRUE(f.boxes.empty());
    const QStringList memo = f.memoText().split(u'\n');
    EXPECT_EQ(memo.value(0), u("Файл: ") + example);
    EXPECT_TRUE(memo.value(1).startsWith(u("1. "))) << memo.value(1).toStdString();
    EXPECT_TRUE(w.pendingFile().isEmpty());

    // Another kind checks the same file again at once; the same kind picked again does not.
    w.kindButton(WorkKind::Mag)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.readersMade, 2);
    EXPECT_EQ(w.statusText(), u("Вид работы: ВКР магистра. Файл: ") + example);
    EXPECT_TRUE(w.pendingFile().isEmpty());
    w.kindButton(WorkKind::Mag)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.readersMade, 2);
}

// Percent-encoded file URLs are decoded and absolute paths are kept. Relative ones are resolved
// against the current directory, with .. collapsed.
TEST(Window, CommandLineArgumentBecomesAFullPath) {
    const QString cwd = QDir::currentPath();
    struct Case {
        QString argument;
        QString path;
    } cases[] = {
        {u("file:///tmp/%D0%94%D0%B8%D0%BF%D0%BB%D0%BE%D0%BC%201.docx"), u("/tmp/Диплом 1.docx")},
        {u("/home/u/работа.pdf"), u("/home/u/работа.pdf")},
        {u("папка/../работа.docx"), cwd + u("/работа.docx")},
        {u("file.docx"), cwd + u("/file.docx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileFromCommandLine(c.argument), c.path) << c.argument.toStdString();
}

TEST(Window, SizeAndPositionComeBackNextTime) {
    // Unusual numbers make it unlikely that the default geometry matches by chance.
    const QRect placed(137, 91, 911, 407);
    {
        Fixture f;
        f.window->show();
        f.window->setGeometry(placed);
        // Events are processed so the geometry takes effect before close saves it.
        QCoreApplication::processEvents();
        f.window->close();
    }
    EXPECT_FALSE(QSettings().value(TTstWndMain::geometrySettingsKey()).toByteArray().isEmpty());
    Fixture again;
    EXPECT_EQ(again.window->geometry(), placed);
    // Removed so that later tests open at the default size.
    QSettings().remove(TTstWndMain::geometrySettingsKey());
}

// defaultSize is capped at 1000x700, and each side shrinks to fit the available area: 1280x640
// gives 1000x640, and 800x600 gives 800x600.
TEST(Window, OpensAtASizeThatFitsTheScreen) {
    struct Case {
        QRect available;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QSize(1000, 700)},
        {QRect(0, 30, 1366, 738), QSize(1000, 700)},
        {QRect(0, 0, 800, 600), QSize(800, 600)},
        {QRect(0, 0, 1280, 640), QSize(1000, 640)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTstWndMain::defaultSize(c.available), c.size)
            << c.available.width() << "x" << c.available.height();
    // A saved geometry would override the default size, so it is removed first.
    QSettings().remove(TTstWndMain::geometrySettingsKey());
    Fixture f;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(f.window->size(), TTstWndMain::defaultSize(available));
    EXPECT_TRUE(available.contains(f.window->geometry())) << "centred on the screen";
}

// A reader whose gutter remark has two places: a section and a paragraph under a heading.
class PlacedReader : public FakeReader {
  public:
    // Adds two places to the gutter remark that FakeReader raises: section 2 from paragraph 14,
    // and paragraph 31 with a quote.
    PlacedReader() : FakeReader(true) {}
    void analyse() override {
        FakeReader::analyse();
        Place section;
        section.scope = PlaceScope::section;
        section.section = 2;
        section.paragraph = 14;
        props_.addPlace(gutterSections, section);
        Place paragraph;
        paragraph.scope = PlaceScope::paragraph;
        paragraph.paragraph = 31;
        paragraph.part = u("word/document.xml");
        paragraph.quote = u("Таблица 3 – Итоги");
        props_.addPlace(gutterSections, paragraph);
    }
};

TEST(Window, RemarksListShowsPlacesUnderEachRemarkAndCopiesTheMemo) {
    CheckStages stages;
    stages.createReader = [](DocumentFormat) { return std::make_unique<PlacedReader>(); };
    stages.checkStructure = [](ParagraphList&, DOC_TEST_DATA&, QStringList& r, const QStringList&) {
        r << u("* Маленький объем ВКР: Не хватает 37 стр. (сначала исправьте остальные замечания, если они "
               "есть).");
    };
    Fixture f(stages);
    TTstWndMain& w = *f.window;
    EXPECT_FALSE(w.copyAction()->isEnabled()) << "the instructions are not remarks";
    w.kindButton(WorkKind::Bak)->click();
    f.drop({u("/tmp/work.docx")});
    ASSERT_TRUE(f.boxes.empty());

    QTreeWidget* list = w.remarksList();
    EXPECT_TRUE(list->wordWrap());
    // Three rows: the file line and the two remarks.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u("Файл: /tmp/work.docx"));
    EXPECT_EQ(list->topLevelItem(0)->childCount(), 0);
    // The stars become a mark beside the text; the text keeps its number.
    QTreeWidgetItem* volume = list->topLevelItem(1);
    EXPECT_EQ(volume->text(0), u("1. Маленький объем ВКР: Не хватает 37 стр. (сначала исправьте остальные "
                                 "замечания, если они есть)."));
    EXPECT_FALSE(volume->icon(0).isNull());
    // A single star shows as importance 1 of 3 in the tip.
    EXPECT_TRUE(volume->toolTip(0).startsWith(u("Важность: 1 из 3"))) << volume->toolTip(0).toStdString();
    ASSERT_EQ(volume->childCount(), 1);
    // A remark with no places gets one child row that covers the whole document.
    EXPECT_EQ(volume->child(0)->text(0), u("весь документ"));
    QTreeWidgetItem* gutter = list->topLevelItem(2);
    EXPECT_EQ(gutter->text(0), u("2. Размер переплета в параметрах страницы должен равняться нулю."));
    ASSERT_EQ(gutter->childCount(), 2);
    EXPECT_EQ(gutter->child(0)->text(0), u("раздел документа 2, с абзаца 14"));
    EXPECT_EQ(gutter->child(1)->text(0), u("абзац 31: «Таблица 3 – Итоги»"));

    // Copy gives the memo as it is, whichever row is current.
    const QString memo = u("Файл: /tmp/work.docx\n1. * Маленький объем ВКР: Не хватает 37 стр. (сначала "
                           "исправьте остальные замечания, если они есть).\n"
                           "2. Размер переплета в параметрах страницы должен равняться нулю.");
    EXPECT_EQ(w.memoText(), memo);
    // A child row is made current, to show that copying does not depend on the selection.
    list->setCurrentItem(gutter->child(1));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(w.copyAction()->isEnabled());
    w.copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo);
    EXPECT_EQ(w.shownRemarks().join(u'\n'), memo) << "what Save writes after its head";

    // F1 on a place opens the guide at its remark's entry.
    list->setCurrentItem(volume->child(0));
    w.guideAction()->trigger();
    auto* guide = w.guideDialog()->findChild<QTextBrowser*>(QStringLiteral("guideText"));
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.guideDialog()));
    // The guide is scrolled away from the top, which shows it jumped to the remark's entry.
    EXPECT_GT(guide->verticalScrollBar()->value(), 0);

    // A remark longer than the list is wide wraps onto more lines instead of being cut off.
    w.guideDialog()->hide();
    volume->setText(0, volume->text(0).repeated(3));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Being taller than two lines shows that the text wrapped.
    EXPECT_GT(list->visualItemRect(volume).height(), 2 * list->fontMetrics().height());
}

TEST(Window, QtTextsFollowTheLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + u("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian translations are not installed";
    // A locale with no installed translation file installs nothing and returns nullptr.
    EXPECT_EQ(installQtTranslations(*qApp, QLocale(QLocale::Zulu, QLocale::SouthAfrica)), nullptr);
    QTranslator* russian = installQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_NE(russian, nullptr);
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), u("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), u("Открыть"));
    // Removed and deleted so later tests see the untranslated texts again.
    QCoreApplication::removeTranslator(russian);
    delete russian;
}

TEST(Window, IconGuideAndLicencesTravelWithTheProgram) {
    Fixture f;
    TTstWndMain& w = *f.window;
    // The icon is checked only when an svg image plugin is present; without one it cannot load.
    if (QImageReader::supportedImageFormats().contains("svg")) {
        EXPECT_FALSE(applicationIcon().pixmap(16, 16).isNull());
        EXPECT_FALSE(w.windowIcon().pixmap(256, 256).isNull());
    }
    auto* guide = w.guideDialog()->findChild<QTextBrowser*>(QStringLiteral("guideText"));
    ASSERT_NE(guide, nullptr);
    // Markdown shown as a document: the guide opens with a heading, not with "#".
    const QTextBlock first = guide->document()->firstBlock();
    // A heading level above zero shows the Markdown was rendered rather than shown as plain text.
    EXPECT_GT(first.blockFormat().headingLevel(), 0) << first.text().toStdString();
    EXPECT_FALSE(first.text().startsWith(u'#'));

    const QString about = TTstWndMain::aboutHtml();
    EXPECT_TRUE(about.contains(ownVersion()));
    EXPECT_TRUE(about.contains(u("сборка ") + QString::number(ownBuildNumber())));
    EXPECT_TRUE(about.contains(u("LGPL 3")));
    // The PDF reader links jbig2dec, whose licence reaches the whole program.
    EXPECT_TRUE(about.contains(u("jbig2dec (GNU Affero General Public License")));
    EXPECT_TRUE(about.contains(u("Copyright (c) 1997-2008, Alexander I. Lebedev")));
    EXPECT_TRUE(about.contains(u("Modified versions must be clearly marked as such.")));
}

} // namespace
