// The check run driven with fake readers and stages.
#include "check/check_run.h"
#include "check/qt_print.h"
#include "records/errors.h"
#include "records/limits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvelk;

namespace {

// Builds a QString from UTF-8 bytes; every Cyrillic expected message and path in these tests goes
// through it.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// What the fake reader does on load and analysis.
struct Script {
    // Copied into the reader's props only after the three throwing branches pass, so it is seen
    // only when no throw flag is set; loadScripted tests protection first, then throwOnLoad, then
    // throwStdOnLoad.
    bool parseFailed = false;
    bool protectedDoc = false;
    // A null string means no throw; an empty but non-null string still throws, which the "empty
    // message is not silence" case needs.
    QString throwOnLoad;         // an ordinary error with this message
    bool throwStdOnLoad = false; // any other error
    // Called from analyse, so it only acts on runs that get past loading; tests set counters here
    // that the run turns into measurement remarks.
    std::function<void(DOC_PROPS&)> counters;
    QStringList paragraphs;
};

// Held by the harness and passed by reference to every reader it creates, so the test can read
// what happened after runCheck has dropped the reader.
struct Trace {
    int readersMade = 0;
    std::optional<DocumentFormat> format;
    // Stays -1 unless a load began; otherwise it holds the reader's level() at load time, which
    // the kind test compares with each work kind's expected level.
    int level = -1;
    QString loadedPath;
    QByteArray loadedBytes; // what the run read and handed on, when it read the file itself
    bool loadedByBytes = false;
    bool analysed = false;
};

class FakeReader : public TDocumentReader {
  public:
    // The script is copied here, so changing the harness's script after the reader is created no
    // longer reaches this reader.
    FakeReader(const Script& s, Trace& t, bool word) : script_(s), trace_(t), word_(word) {}
    void load(const QString& path) override {
        trace_.loadedPath = path;
        loadScripted();
    }
    // Taken when the run read the file itself by its native name; loadedByBytes lets a test tell
    // this path from load(path).
    void loadBytes(QByteArray bytes) override {
        trace_.loadedBytes = bytes;
        trace_.loadedByBytes = true;
        loadScripted();
    }
    void loadScripted() {
        // Props are reset on every load; the protected branch sets documentProtected before
        // throwing, and the cases expect the protection message rather than the thrown text
        // "encrypted".
        props_.reset();
        // Recorded before any throw, so a load that fails still reports the level the run set.
        trace_.level = level();
        if (script_.protectedDoc) {
            props_.documentProtected = true;
            throw NorvelkError(u("encrypted"));
        }
        if (!script_.throwOnLoad.isNull())
            throw NorvelkError(script_.throwOnLoad);
        if (script_.throwStdOnLoad)
            throw std::runtime_error("out of something");
        props_.parseFailed = script_.parseFailed;
        // Paragraphs are added only when the load throws nothing.
        for (const QString& p : script_.paragraphs)
            paragraphs_.add(p);
    }
    void analyse() override {
        // The parse-failure cases assert this stays false, proving analysis never follows a failed
        // load.
        trace_.analysed = true;
        if (script_.counters)
            script_.counters(props_);
    }
    // Decided by the format the harness was asked for, not by the file name.
    bool isWord() const override { return word_; }

  private:
    Script script_;
    Trace& trace_;
    bool word_;
};

struct Harness {
    Script script;
    Trace trace;
    CheckStages stages;
    Harness() {
        // The only stage the harness replaces; the lambda captures this, so the Harness must stay
        // where it was built, and readersMade lets refusal tests prove no reader was made.
        stages.createReader = [this](DocumentFormat f) -> std::unique_ptr<TDocumentReader> {
            ++trace.readersMade;
            trace.format = f;
            return std::make_unique<FakeReader>(script, trace, f == DocumentFormat::Word);
        };
    }
    // Kind defaults to Bak, and every run carries exactly one title word, which the remarks test
    // checks reaches checkStructure unchanged.
    CheckOutcome run(const QString& path, std::optional<WorkKind> kind = WorkKind::Bak) {
        CheckInput in;
        in.path = path;
        in.kind = kind;
        in.titleWords = QStringList{u("министерство")};
        return runCheck(in, stages);
    }
};

// All Word load failures show this one text whatever the reader threw, while PDF failures keep a
// non-empty reader message; see the parse-failure cases.
const QString kWordFailure =
    u("Ошибка при работе с документом. Попробуйте открыть документ в MS Word и сохранить "
      "его в другом формате, затем вернуться к исходному формату.");

// Every case here must be refused before a reader is made. A missing work kind is refused first.
// The other refusals come from the suffix after the file name's last dot: "/w.docx/noextension"
// has .docx only on a folder, "thesis.docx.bak" ends in .bak, and ".doc" is not ".docx".
TEST(CheckRun, RefusalsBeforeAnyReader) {
    struct Case {
        const char* path;
        std::optional<WorkKind> kind;
        const char* message;
    } cases[] = {
        {"/w/thesis.docx", std::nullopt, "Укажите вид работы"},
        {"/w/notes.txt", WorkKind::Bak, "Укажите (перетащите) файл формата docx или pdf"},
        {"/w/NOTES.TXT", WorkKind::Kyp, "Укажите (перетащите) файл формата docx или pdf"},
        {"/w/old.doc", WorkKind::Mag, "Укажите (перетащите) файл формата docx или pdf"},
        {"/w/noextension", WorkKind::Pr, "Укажите (перетащите) файл формата docx или pdf"},
        {"/w.docx/noextension", WorkKind::Pr, "Укажите (перетащите) файл формата docx или pdf"},
        {"/w/thesis.docx.bak", WorkKind::Nir, "Укажите (перетащите) файл формата docx или pdf"},
    };
    for (const auto& c : cases) {
        Harness h;
        const CheckOutcome out = h.run(u(c.path), c.kind);
        EXPECT_EQ(out.kind, CheckOutcome::Kind::Message) << c.path;
        EXPECT_EQ(out.icon, MessageIcon::Information) << c.path;
        EXPECT_EQ(out.message, u(c.message)) << c.path;
        // Message outcomes exit with 2; remarks give 1 and a clean check 0, as the other tests
        // show.
        EXPECT_EQ(out.exitStatus(), 2);
        EXPECT_FALSE(out.memoCleared);
        EXPECT_EQ(h.trace.readersMade, 0) << c.path;
    }
}

// The extension matches in any case, is stored lower-cased, and only the last suffix is cut:
// "Диплом.v2.DOCX" gives fileName "Диплом.v2" and fileExt ".docx", while the memo and loadedPath
// keep the path as given.
TEST(CheckRun, ExtensionInCapitalsIsAcceptedAndCut) {
    Harness h;
    const CheckOutcome out = h.run(u("/home/st/Диплом.v2.DOCX"));
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Clean);
    EXPECT_EQ(out.memo,
              (QStringList{u("Файл: /home/st/Диплом.v2.DOCX"), u("Проверка закончена. Замечаний нет.")}));
    EXPECT_EQ(out.exitStatus(), 0);
    EXPECT_EQ(out.testData.fileName, u("Диплом.v2"));
    EXPECT_EQ(out.testData.fileExt, u(".docx"));
    EXPECT_EQ(h.trace.format, DocumentFormat::Word);
    EXPECT_EQ(h.trace.loadedPath, u("/home/st/Диплом.v2.DOCX"));
    EXPECT_TRUE(out.memoCleared);

    Harness p;
    EXPECT_EQ(p.run(u("report.Pdf")).kind, CheckOutcome::Kind::Clean);
    EXPECT_EQ(p.trace.format, DocumentFormat::Pdf);
}

// Degree works (Bak to Asp) get an empty kindCode and a level; the other kinds get level 0, a kind
// code and an abbreviation from workAbbrevFor, e.g. Pr gives code "14", which the stub below maps
// to its fallback "Пр8".
TEST(CheckRun, KindSetsCodesLevelAndAbbreviation) {
    struct Case {
        WorkKind kind;
        const char* kindCode;
        const char* levelCode;
        int level;
        const char* abbrev;
    } cases[] = {
        {WorkKind::Bak, "", "0", 0, ""},     {WorkKind::Mag, "", "1", 1, ""},
        {WorkKind::Spec, "", "2", 2, ""},    {WorkKind::Asp, "", "5", 5, ""},
        {WorkKind::Nir, "3", "0", 0, "НИР"}, {WorkKind::Kyp, "1", "0", 0, "КуП"},
        {WorkKind::Kyr, "2", "0", 0, "КуР"}, {WorkKind::Pr, "14", "0", 0, "Пр8"},
    };
    for (const auto& c : cases) {
        Harness h;
        QString seenAbbrev = u("unset");
        h.stages.workAbbrevFor = [](const QString& code) {
            return code == u("1")   ? u("КуП")
                   : code == u("2") ? u("КуР")
                   : code == u("3") ? u("НИР")
                                    : u("Пр8");
        };
        // Records the abbreviation as the structure stage receives it; for the degree kinds it
        // must be empty.
        h.stages.checkStructure = [&](ParagraphList&, DOC_TEST_DATA& d, QStringList&, const QStringList&) {
            seenAbbrev = d.workAbbrev;
        };
        const CheckOutcome out = h.run(u("a.pdf"), c.kind);
        EXPECT_EQ(out.testData.kindCode, u(c.kindCode));
        EXPECT_EQ(out.testData.levelCode, u(c.levelCode));
        EXPECT_EQ(h.trace.level, c.level);
        EXPECT_EQ(seenAbbrev, u(c.abbrev));
    }
}

// Each case stops at load: Word failures collapse to kWordFailure, PDF keeps a non-empty reader
// message, an empty one falls back to the generic parse text, protection wins in both formats, and
// a non-library exception shows its what() text.
TEST(CheckRun, ParseFailureAndProtectionBoxes) {
    struct Case {
        const char* name;
        const char* path;
        std::function<void(Script&)> setup;
        QString message;
    } cases[] = {
        {"word parse failure", "t.docx", [](Script& s) { s.parseFailed = true; }, kWordFailure},
        {"pdf parse failure", "t.pdf", [](Script& s) { s.parseFailed = true; },
         u("Ошибка при разборе содержимого документа.")},
        {"pdf reader's own message", "t.pdf", [](Script& s) { s.throwOnLoad = u("Нет страниц"); },
         u("Нет страниц")},
        {"word reader's own message", "t.docx", [](Script& s) { s.throwOnLoad = u("Нет страниц"); },
         kWordFailure},
        {"protected word", "t.docx", [](Script& s) { s.protectedDoc = true; },
         u("Снимите защиту с документа.")},
        {"protected pdf", "t.pdf", [](Script& s) { s.protectedDoc = true; },
         u("Снимите защиту с документа.")},
        {"empty message is not silence", "t.pdf", [](Script& s) { s.throwOnLoad = u(""); },
         u("Ошибка при разборе содержимого документа.")},
        {"other error keeps its text", "t.docx", [](Script& s) { s.throwStdOnLoad = true; },
         u("out of something")},
    };
    for (const auto& c : cases) {
        Harness h;
        c.setup(h.script);
        const CheckOutcome out = h.run(u(c.path));
        EXPECT_EQ(out.kind, CheckOutcome::Kind::Message) << c.name;
        EXPECT_EQ(out.icon, MessageIcon::Error) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_FALSE(out.memoCleared) << c.name;
        EXPECT_FALSE(h.trace.analysed) << c.name;
        // Distinguishes these failures from the refusals, where no reader is created.
        EXPECT_TRUE(out.readerCreated) << c.name;
    }
}

// The first run fills two positions, a sample and a counter; the second run of the same stages
// must see defaults again (-1 positions, zero count, empty sample), so test data and props start
// fresh on each run.
TEST(CheckRun, NothingCarriesOverToTheNextRun) {
    Harness h;
    bool first = true;
    h.stages.checkStructure = [&](ParagraphList&, DOC_TEST_DATA& d, QStringList&, const QStringList&) {
        if (first) {
            d.posContents = 4;
            d.posIntroduction = 7;
            addSample(d, badStructHeadings, u("СОДЕРЖАНИЕ"));
        }
        first = false;
    };
    const CheckOutcome one = h.run(u("a.docx"));
    EXPECT_EQ(one.testData.posContents, 4);
    EXPECT_EQ(one.props[badStructHeadings], 1);
    const CheckOutcome two = h.run(u("b.docx"));
    EXPECT_EQ(two.testData.posContents, -1);
    EXPECT_EQ(two.testData.posIntroduction, -1);
    EXPECT_EQ(two.props[badStructHeadings], 0);
    EXPECT_TRUE(two.props.sample(badStructHeadings).isEmpty());
    EXPECT_EQ(two.kind, CheckOutcome::Kind::Clean);
}

TEST(CheckRun, NoReaderCountsAsParseFailure) {
    Harness h;
    // A null reader is treated as a document that failed to parse, with the same per-format
    // messages.
    h.stages.createReader = [](DocumentFormat) { return std::unique_ptr<TDocumentReader>(); };
    EXPECT_EQ(h.run(u("x.pdf")).message, u("Ошибка при разборе содержимого документа."));
    EXPECT_EQ(h.run(u("x.docx")).message, kWordFailure);
}

// Inputs that are no document file of a work: the run refuses them by what they are, before a
// reader is made and before a byte is read. A pipe blocked the run for ever in its open; a link to
// /dev/zero was read until gigabytes were in memory; a 3 GB file of zeros was read whole before
// the reader refused it.
TEST(CheckRun, OnlyRegularFilesOfAWorksSizeAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(u("канал.docx"));
    // A named pipe carrying a .docx name; the run must refuse it by type instead of opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zeros = dir.filePath(u("zero.docx"));
    // A link to a device; the expected refusal shows the run judges the link's target, not the
    // link.
    ASSERT_TRUE(QFile::link(u("/dev/zero"), zeros));
    const QString folder = dir.filePath(u("папка.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sparse: one byte above the limit costs no disk.
    const QString huge = dir.filePath(u("огромный.docx"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The expected text gives 536870913 bytes, one above a limit of 536870912 = 512 × 1024 ×
        // 1024, shown as "512,0 МБ".
        ASSERT_TRUE(f.resize(limits::maxDocumentFileBytes + 1));
    }
    const QString notRegular =
        u("Укажите (перетащите) файл формата docx или pdf: папки, каналы и устройства не проверяются.");
    const struct {
        QString path;
        MessageIcon icon;
        QString message;
    } cases[] = {
        {pipe, MessageIcon::Information, notRegular},
        {zeros, MessageIcon::Information, notRegular},
        {dir.filePath(u("urandom.pdf")), MessageIcon::Information, notRegular},
        {folder, MessageIcon::Information, notRegular},
        {huge, MessageIcon::Error,
         u("Файл слишком большой для проверки: 512,0 МБ (536870913 байт). Проверяются файлы размером не "
           "более 512 МБ.")},
    };
    // Made after the array so the path can come from the case itself; it must exist before the
    // loop runs.
    ASSERT_TRUE(QFile::link(u("/dev/urandom"), cases[2].path));
    for (const auto& c : cases) {
        Harness h;
        const CheckOutcome out = h.run(c.path);
        EXPECT_EQ(out.kind, CheckOutcome::Kind::Message) << c.path.toStdString();
        EXPECT_EQ(out.icon, c.icon) << c.path.toStdString();
        EXPECT_EQ(out.message, c.message) << c.path.toStdString();
        EXPECT_EQ(out.exitStatus(), 2);
        EXPECT_FALSE(out.memoCleared);
        EXPECT_EQ(h.trace.readersMade, 0) << c.path.toStdString();
    }
    // 3LL << 30 = 3221225472 bytes, shown as "3,0 ГБ" with a decimal comma, while the limit in the
    // sentence stays "512 МБ".
    EXPECT_EQ(fileTooLargeMessage(3LL << 30),
              u("Файл слишком большой для проверки: 3,0 ГБ (3221225472 байт). Проверяются файлы размером не "
                "более 512 МБ."));
}

// The run reads the file by the bytes of its name and hands the reader the bytes it read. A name
// in code page 1251 on a UTF-8 system could not be opened at all: decoding it lost its bytes.
TEST(CheckRun, FileIsReadByTheBytesOfItsName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray content("PK\x03\x04 the reader gets exactly these bytes");
    // "Работа.docx" in code page 1251: not valid UTF-8.
    const QByteArray native = QFile::encodeName(dir.path()) + "/\xD0\xE0\xE1\xEE\xF2\xE0.docx";
    // Created through the raw byte name with O_EXCL, so Qt never decodes the name and the file is
    // fresh.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);

    Harness h;
    CheckInput in;
    in.kind = WorkKind::Bak;
    // path is the decoded form used for display and the memo; nativePath carries the bytes the run
    // must open.
    in.path = QString::fromLocal8Bit(native);
    in.nativePath = native;
    const CheckOutcome out = runCheck(in, h.stages);
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Clean);
    EXPECT_TRUE(h.trace.loadedByBytes);
    EXPECT_EQ(h.trace.loadedBytes, content);
    EXPECT_EQ(out.memo.front(), u("Файл: ") + in.path);
    EXPECT_EQ(out.testData.fileExt, u(".docx"));

    // A name given by its bytes that opens nothing is not handed to the reader by its decoded
    // form, which could name another file: it is a document that cannot be read.
    Harness missing;
    CheckInput gone = in;
    // The decoded path still names the real file, but the bytes name nothing; the run must not
    // fall back to path.
    gone.nativePath = native + ".old.docx";
    const CheckOutcome failed = runCheck(gone, missing.stages);
    EXPECT_EQ(failed.message, kWordFailure);
    EXPECT_FALSE(missing.trace.loadedByBytes);
    // An empty loadedPath shows load(path) was never called either.
    EXPECT_TRUE(missing.trace.loadedPath.isEmpty());
}

// With the real stages and a path that names no file, the run gives the per-format parse failure,
// not a refusal.
TEST(CheckRun, DefaultStagesEndInParseFailure) {
    CheckInput in;
    in.kind = WorkKind::Bak;
    in.path = u("any.docx");
    EXPECT_EQ(runCheck(in, defaultStages()).message, kWordFailure);
    in.path = u("any.pdf");
    EXPECT_EQ(runCheck(in, defaultStages()).message, u("Ошибка при разборе содержимого документа."));
}

// The markup is stripped from each remark, which is numbered after the "Файл:" line: structure
// remarks come first, then measurement remarks in the order low contrast (with its sample) then
// gutter.
TEST(CheckRun, RemarksAreStrippedNumberedAndFollowedByMeasurements) {
    Harness h;
    h.script.paragraphs = {u("Введение"), u("Текст")};
    h.script.counters = [](DOC_PROPS& p) {
        p[gutterSections] = 1;
        p[lowContrastChars] = 11;
        p.sample(lowContrastChars) = u("\"x\"");
    };
    QStringList seenTitleWords;
    int seenParagraphs = 0;
    h.stages.checkStructure = [&](ParagraphList& list, DOC_TEST_DATA& d, QStringList& r,
                                  const QStringList& tw) {
        seenTitleWords = tw;
        seenParagraphs = list.count();
        // The stage already sees the counters set by analyse, so analysis runs before the
        // structure rules.
        EXPECT_EQ(d.props->counters[gutterSections], 1);
        r << u("<font color=\"maroon\"/>*** Отсутствует титульный лист.<font color=\"black\"/>");
        list.removeAt(0); // the rules may shorten the list; the outcome keeps the reader's version
    };
    const CheckOutcome out = h.run(u("/w/a.docx"));
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks);
    EXPECT_EQ(out.exitStatus(), 1);
    EXPECT_EQ(
        out.memo,
        (QStringList{u("Файл: /w/a.docx"), u("1. *** Отсутствует титульный лист."),
                     u("2. ** В документе много символов, цвет которых плохо различим от цвета фона: \"x\"."),
                     u("3. Размер переплета в параметрах страницы должен равняться нулю.")}));
    EXPECT_EQ(seenTitleWords, QStringList{u("министерство")});
    EXPECT_EQ(seenParagraphs, 2);
    EXPECT_EQ(out.paragraphs.count(), 2);
    EXPECT_EQ(out.props[gutterSections], 1);
    // The props pointer handed to the stages is null in the returned test data; the outcome
    // carries its own props instead.
    EXPECT_EQ(out.testData.props, nullptr);
}

// Any throw from the structure stage, whether a library error, a std exception or a bare int,
// keeps the remarks added before it, adds one "***" structure remark, and the measurement remarks
// still follow.
TEST(CheckRun, FailingStructureStageBecomesARemark) {
    struct Case {
        const char* name;
        std::function<void()> fail;
    } cases[] = {
        {"ordinary", [] { throw NorvelkError(u("x")); }},
        {"other", [] { throw std::out_of_range("index"); }},
        {"not even an exception", [] { throw 42; }},
    };
    for (const auto& c : cases) {
        Harness h;
        h.script.counters = [](DOC_PROPS& p) { p[gutterSections] = 1; };
        h.stages.checkStructure = [&](ParagraphList&, DOC_TEST_DATA&, QStringList& r, const QStringList&) {
            r << u("<b>первое</b>");
            c.fail();
        };
        const CheckOutcome out = h.run(u("a.pdf"));
        EXPECT_EQ(out.memo,
                  (QStringList{u("Файл: a.pdf"), u("1. первое"),
                               u("2. *** Ошибка при проверке структуры документа."),
                               u("3. Размер переплета в параметрах страницы должен равняться нулю.")}))
            << c.name;
    }
}

// The picture stage runs only for Word and receives in.pictureLock; returning false aborts,
// keeping remarks so far plus a picture remark naming the file without its extension, and neither
// spell check nor measurement remarks follow.
TEST(CheckRun, PictureStageOnlyForWordAndItsAbortShowsRemarksSoFar) {
    Harness h;
    h.script.counters = [](DOC_PROPS& p) { p[gutterSections] = 1; };
    std::mutex lock;
    std::mutex* seenLock = nullptr;
    int spellCalls = 0;
    h.stages.checkStructure = [](ParagraphList&, DOC_TEST_DATA&, QStringList& r, const QStringList&) {
        r << u("<font color=\"green\"/>* Ошибка в наименовании работы.<font color=\"black\"/>");
    };
    h.stages.checkPictures = [&](TDocumentReader& reader, DOC_TEST_DATA& d, std::mutex& m) {
        seenLock = &m;
        // During the stages the test data points at the reader's own props.
        EXPECT_EQ(d.props, &reader.props());
        return false;
    };
    h.stages.spellCheck = [&](const ParagraphList&, DOC_TEST_DATA&, UnknownWordList&, QString&) {
        // Returns true if ever called; spellCalls staying 0 is what proves the abort skipped it.
        return ++spellCalls > 0;
    };

    CheckInput in;
    in.path = u("/w/Работа.docx");
    in.kind = WorkKind::Kyp;
    in.pictureLock = &lock;
    const CheckOutcome out = runCheck(in, h.stages);
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks);
    EXPECT_TRUE(out.aborted);
    EXPECT_EQ(out.memo,
              (QStringList{u("Файл: /w/Работа.docx"), u("1. * Ошибка в наименовании работы."),
                           u("2. *** Ошибка при проверке рисунков в документе. Может они большого размера: "
                             "Работа")}));
    EXPECT_EQ(seenLock, &lock);
    EXPECT_EQ(spellCalls, 0);

    // A PDF document never reaches the picture pass.
    Harness p;
    p.stages.checkPictures = h.stages.checkPictures;
    seenLock = nullptr;
    EXPECT_EQ(p.run(u("a.pdf")).kind, CheckOutcome::Kind::Clean);
    EXPECT_EQ(seenLock, nullptr);
}

// A false return or a library error gives a "***" remark with the file name and extension appended
// directly; a bad_alloc gives a plain remark without stars or name; stageError holds only text the
// stage wrote before returning false.
TEST(CheckRun, SpellStageFailuresAbortWithTheirRemarkOnce) {
    struct Case {
        const char* name;
        std::function<bool(QString&)> spell;
        QString lastLine;
        QString box;
    } cases[] = {
        {"returns false", [](QString&) { return false; },
         u("2. *** Ошибка при проверке орфографии в документе.Курсовая.pdf"), QString()},
        {"stops with its own error",
         [](QString& e) {
             e = u("Слово 12: сбой словаря");
             return false;
         },
         u("2. *** Ошибка при проверке орфографии в документе.Курсовая.pdf"), u("Слово 12: сбой словаря")},
        {"ordinary error", [](QString&) -> bool { throw NorvelkError(u("x")); },
         u("2. *** Ошибка при проверке орфографии в документе.Курсовая.pdf"), QString()},
        {"other error", [](QString&) -> bool { throw std::bad_alloc(); },
         u("2. Ошибка при проверке орфографии в документе."), QString()},
    };
    for (const auto& c : cases) {
        Harness h;
        h.script.counters = [](DOC_PROPS& p) { p[gutterSections] = 1; };
        h.stages.spellCheck = [&](const ParagraphList&, DOC_TEST_DATA&, UnknownWordList&, QString& e) {
            return c.spell(e);
        };
        const CheckOutcome out = h.run(u("dir/Курсовая.PDF"), WorkKind::Kyr);
        ASSERT_EQ(out.memo.size(), 3) << c.name;
        EXPECT_EQ(out.memo[1], u("1. Размер переплета в параметрах страницы должен равняться нулю."))
            << c.name;
        EXPECT_EQ(out.memo[2], c.lastLine) << c.name;
        EXPECT_TRUE(out.aborted) << c.name;
        EXPECT_EQ(out.stageError, c.box) << c.name;
        EXPECT_EQ(out.exitStatus(), 1);
    }
}

// Unknown words come out sorted by count, highest first (ыкзщ with 4 before абырвалг with 1), both
// in the outcome and in the remark, which comes after the measurement remarks.
TEST(CheckRun, UnknownWordsRemarkComesLastWithSortedWords) {
    Harness h;
    h.script.counters = [](DOC_PROPS& p) { p[gutterSections] = 1; };
    h.stages.spellCheck = [](const ParagraphList&, DOC_TEST_DATA& d, UnknownWordList& list, QString&) {
        d.wordsChecked = 1000;
        d.unknownWords = 40;
        d.densePercent = 20;
        d.denseWindowMean = 7;
        d.unknownScore = 10;
        list = {{u("абырвалг"), 1}, {u("ыкзщ"), 4}};
        return true;
    };
    const CheckOutcome out = h.run(u("a.docx"));
    ASSERT_EQ(out.memo.size(), 3);
    EXPECT_EQ(
        out.memo[2],
        u("2. ** В документе много незнакомых слов. Возможно они написаны с ошибками: ыкзщ, абырвалг."));
    ASSERT_EQ(out.unknownWords.size(), 2u);
    EXPECT_EQ(out.unknownWords[0].word, u("ыкзщ"));
    EXPECT_EQ(out.testData.wordsChecked, 1000);
    EXPECT_FALSE(out.aborted);
}

TEST(TitleWords, LoadedLowerCasedWithoutEmptyLines) {
    QStringList words{u("stale")};
    // Loading replaces what the list held, so "stale" is gone; the entry
    // "федеральное;федерального" stays one entry.
    ASSERT_TRUE(loadTitleWords(words));
    ASSERT_EQ(words.size(), 19);
    EXPECT_EQ(words[0], u("министерство"));
    EXPECT_EQ(words[5], u("федеральное;федерального"));
    EXPECT_EQ(words[13], u("факультет"));
    EXPECT_EQ(words[18], u("нормоконтролер"));
    EXPECT_EQ(
        titleWordsLoadError(),
        u("Ошибка при загрузке титульного листа!\r\nПроверка титульного листа производится не будет..."));
}

// Names and captions follow button order; lookup by name needs the exact lower-case name, so "BAK"
// and the empty string give nullopt.
TEST(WorkKinds, NamesCaptionsAndCodesInButtonOrder) {
    const char* names[] = {"bak", "mag", "spec", "asp", "nir", "kyp", "kyr", "pr"};
    const char* captions[] = {
        "ВКР бакалавра", "ВКР магистра", "ВКР специалиста", "НКР аспиранта", "НИР", "КуП", "КуР", "Пр"};
    ASSERT_EQ(workKinds().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(workKinds()[i].name, names[i]);
        EXPECT_STREQ(workKinds()[i].caption, captions[i]);
        EXPECT_EQ(workKindByName(u(names[i])), workKinds()[i].kind);
    }
    EXPECT_EQ(workKindByName(u("BAK")), std::nullopt);
    EXPECT_EQ(workKindByName(u("")), std::nullopt);
}

} // namespace
