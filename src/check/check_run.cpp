#include "check/check_run.h"

#include "check/place_headings.h"
#include "check/remarks.h"
#include "records/errors.h"
#include "records/limits.h"
#include "records/resources.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvelk {

namespace {

constexpr WorkKindInfo kWorkKinds[] = {
    {WorkKind::Bak, "bak", "ВКР бакалавра", "", "0"},
    {WorkKind::Mag, "mag", "ВКР магистра", "", "1"},
    {WorkKind::Spec, "spec", "ВКР специалиста", "", "2"},
    {WorkKind::Asp, "asp", "НКР аспиранта", "", "5"},
    {WorkKind::Nir, "nir", "НИР", "3", "0"},
    {WorkKind::Kyp, "kyp", "КуП", "1", "0"},
    {WorkKind::Kyr, "kyr", "КуР", "2", "0"},
    {WorkKind::Pr, "pr", "Пр", "14", "0"},
};

const QString kNoKindMessage = QStringLiteral("Укажите вид работы");
const QString kWrongFormatMessage = QStringLiteral("Укажите (перетащите) файл формата docx или pdf");
const QString kParseFailedMessage = QStringLiteral("Ошибка при разборе содержимого документа.");
const QString kProtectedMessage = QStringLiteral("Снимите защиту с документа.");
const QString kWordFailedMessage = QStringLiteral(
    "Ошибка при работе с документом. Попробуйте открыть документ в MS Word и сохранить его в другом "
    "формате, затем вернуться к исходному формату.");
const QString kStructureFailedRemark = QStringLiteral("*** Ошибка при проверке структуры документа.");
const QString kPicturesFailedRemark =
    QStringLiteral("*** Ошибка при проверке рисунков в документе. Может они большого размера: ");
const QString kSpellFailedRemark = QStringLiteral("*** Ошибка при проверке орфографии в документе.");
const QString kSpellCrashedRemark = QStringLiteral("Ошибка при проверке орфографии в документе.");
const QString kNotFoundMessage = QStringLiteral("Файл не найден: ");
const QString kFolderMessage = QStringLiteral("Это папка, а не файл: ");
const QString kNoAccessMessage = QStringLiteral("Нет доступа к файлу: ");
const QString kNoRemarksLine = QStringLiteral("Проверка закончена. Замечаний нет.");

// What became of reading the document file.
enum class FileRead { Read, Unopened, NotRegular, TooLarge, Failed };

#ifdef Q_OS_UNIX
// Closes a descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

// Reads the file named by `nativePath` (its bytes as the system spells them) into `bytes`. Only
// a regular file is read: a pipe called x.docx blocked the run for ever in its open, and a link
// to /dev/zero was read until gigabytes were in memory. The open does not wait (a pipe without a
// writer opens at once, and is then refused by its type), and the size is compared before any
// byte is read. `size` is the file's size when it is too large.
FileRead readDocumentFile(const QByteArray& nativePath, QByteArray& bytes, long long& size) {
    bytes.clear();
    size = 0;
#ifdef Q_OS_UNIX
    Descriptor file;
    do
        file.fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0)
        return FileRead::Unopened;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return FileRead::Failed;
    if (!S_ISREG(info.st_mode))
        return FileRead::NotRegular;
    size = static_cast<long long>(info.st_size);
    if (size > limits::maxDocumentFileBytes)
        return FileRead::TooLarge;
    try {
        // One byte more than the size told: a file that grows while it is read is caught by the
        // same limit instead of being followed.
        bytes.resize(static_cast<qsizetype>(size) + 1);
    } catch (const std::bad_alloc&) {
        bytes = QByteArray();
        return FileRead::Failed;
    }
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes = QByteArray();
            return FileRead::Failed;
        }
        if (n == 0)
            break;
        got += n;
        if (got == bytes.size() && got <= limits::maxDocumentFileBytes)
            bytes.resize(std::min<qsizetype>(got * 2, qsizetype(limits::maxDocumentFileBytes) + 1));
    }
    if (got > limits::maxDocumentFileBytes) {
        size = got;
        bytes = QByteArray();
        return FileRead::TooLarge;
    }
    bytes.resize(got);
    return FileRead::Read;
#else
    QFile file(QFile::decodeName(nativePath));
    const QFileInfo info(file);
    if (!info.exists())
        return FileRead::Unopened;
    if (!info.isFile())
        return FileRead::NotRegular;
    size = info.size();
    if (size > limits::maxDocumentFileBytes)
        return FileRead::TooLarge;
    if (!file.open(QIODevice::ReadOnly))
        return FileRead::Unopened;
    bytes = file.read(limits::maxDocumentFileBytes + 1);
    if (bytes.size() > limits::maxDocumentFileBytes) {
        size = bytes.size();
        bytes = QByteArray();
        return FileRead::TooLarge;
    }
    return FileRead::Read;
#endif
}

// Why `nativePath` cannot be checked at all, as the message that names it by `shownPath`; empty
// when it names something the run's own reading may look at (a regular file it may open, and also a
// pipe or a device, which that reading refuses by type without blocking on them).
QString pathProblem(const QByteArray& nativePath, const QString& shownPath) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR: // "thesis.docx/x.pdf": a file where a folder is meant
        case ELOOP:
        case ENAMETOOLONG:
            return kNotFoundMessage + shownPath;
        case EACCES: // a folder on the way that may not be searched
            return kNoAccessMessage + shownPath;
        default:
            return QString();
        }
    }
    if (S_ISDIR(info.st_mode))
        return kFolderMessage + shownPath;
    if (!S_ISREG(info.st_mode))
        return QString();
    int fd = -1;
    do
        fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? kNoAccessMessage + shownPath : QString();
    ::close(fd);
    return QString();
#else
    const QFileInfo info(QFile::decodeName(nativePath));
    if (!info.exists())
        return kNotFoundMessage + shownPath;
    if (info.isDir())
        return kFolderMessage + shownPath;
    if (info.isFile() && !info.isReadable())
        return kNoAccessMessage + shownPath;
    return QString();
#endif
}

// The error that ends a run on purpose. It carries no message, so no box is
// shown for it; its remark is already on the list.
class RunAborted : public NorvelkError {
  public:
    RunAborted() : NorvelkError(QString()) {}
};

// The remarks with a record beside each: what it was made from and where it applies. A stage
// that writes only texts (the structure rules) leaves its remarks to `recordWholeWork`.
class RemarkList {
  public:
    void addRemark(const QString& text) {
        items << text;
        recordWholeWork();
    }
    [[noreturn]] void addRemarkAndAbort(const QString& text) {
        addRemark(text);
        throw RunAborted();
    }
    // Remarks written without a record speak of the whole work.
    void recordWholeWork() { sources.resize(static_cast<size_t>(items.size())); }
    QStringList items;
    std::vector<RemarkPlaces> sources;
};

// The number of leading "*": the remark's severity.
int remarkStars(const QString& text) {
    int n = 0;
    while (n < text.size() && text[n] == QLatin1Char('*'))
        ++n;
    return n;
}

// The records of the memo's numbered remarks, their places given their headings.
std::vector<RemarkPlaces> numberedRemarks(const RemarkList& remarks, const HeadingIndex& headings) {
    std::vector<RemarkPlaces> out;
    out.reserve(static_cast<size_t>(remarks.items.size()));
    for (qsizetype i = 0; i < remarks.items.size(); ++i) {
        RemarkPlaces r = i < qsizetype(remarks.sources.size()) ? remarks.sources[size_t(i)] : RemarkPlaces{};
        r.number = static_cast<int>(i) + 1;
        r.text = remarks.items[i];
        r.stars = remarkStars(r.text);
        headings.resolve(r.places);
        r.documentWide = r.places.empty();
        out.push_back(std::move(r));
    }
    return out;
}

// The file-name part of a path: whatever follows the last separator.
QString fileNamePart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The extension with its dot, from the last "." of the file-name part; empty
// when the name has no dot.
QString extensionPart(const QString& path) {
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QStringList memoLines(const QString& path, const QStringList& remarks) {
    QStringList lines;
    lines << memoFileLine(path);
    if (remarks.isEmpty()) {
        lines << kNoRemarksLine;
        return lines;
    }
    for (qsizetype i = 0; i < remarks.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". ") + remarks[i];
    return lines;
}

CheckOutcome messageOutcome(MessageIcon icon, const QString& text) {
    CheckOutcome out;
    out.kind = CheckOutcome::Kind::Message;
    out.icon = icon;
    out.message = text;
    return out;
}

} // namespace

std::span<const WorkKindInfo> workKinds() {
    return kWorkKinds;
}

const WorkKindInfo& workKindInfo(WorkKind kind) {
    for (const auto& k : kWorkKinds)
        if (k.kind == kind)
            return k;
    return kWorkKinds[0];
}

std::optional<WorkKind> workKindByName(const QString& name) {
    for (const auto& k : kWorkKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

int CheckOutcome::exitStatus() const {
    switch (kind) {
    case Kind::Clean:
        return 0;
    case Kind::Remarks:
        return 1;
    case Kind::Message:
        break;
    }
    return 2;
}

CheckOutcome runCheck(const CheckInput& input, const CheckStages& stages) {
    DOC_TEST_DATA data;
    data.reset();
    data.fileName = fileNamePart(input.path);

    if (!input.kind) {
        CheckOutcome out = messageOutcome(MessageIcon::Information, kNoKindMessage);
        out.testData = data;
        return out;
    }
    const WorkKindInfo& kind = workKindInfo(*input.kind);
    data.kindCode = QString::fromUtf8(kind.kindCode);
    data.levelCode = QString::fromUtf8(kind.levelCode);

    data.fileExt = extensionPart(input.path).toLower();
    data.fileName.chop(data.fileExt.size());
    const QByteArray nativePath =
        input.nativePath.isEmpty() ? QFile::encodeName(input.path) : input.nativePath;
    if (input.reportPathProblems) {
        if (const QString problem = pathProblem(nativePath, input.path); !problem.isEmpty()) {
            CheckOutcome out = messageOutcome(MessageIcon::Error, problem);
            out.testData = data;
            return out;
        }
    }
    if (data.fileExt != QLatin1String(".docx") && data.fileExt != QLatin1String(".pdf")) {
        CheckOutcome out = messageOutcome(MessageIcon::Information, kWrongFormatMessage);
        out.testData = data;
        return out;
    }
    const DocumentFormat format =
        data.fileExt == QLatin1String(".docx") ? DocumentFormat::Word : DocumentFormat::Pdf;

    CheckOutcome out;
    out.isWord = format == DocumentFormat::Word;
    RemarkList remarks;
    std::unique_ptr<TDocumentReader> reader;
    bool markupStripped = false;
    std::mutex ownPictureLock;
    std::mutex& pictureLock = input.pictureLock ? *input.pictureLock : ownPictureLock;

    // Takes what the front ends report from the reader before it goes: its record with the
    // places given their headings, and the numbered remarks with theirs.
    auto keepReaderState = [&] {
        const HeadingIndex headings(out.paragraphs);
        if (reader) {
            out.readerCreated = true;
            out.props = reader->props();
            for (PlaceList& places : out.props.places)
                headings.resolve(places);
        }
        out.testData = data;
        out.testData.props = nullptr;
        remarks.recordWholeWork();
        out.remarkPlaces = numberedRemarks(remarks, headings);
    };
    auto showMessage = [&](MessageIcon icon, const QString& text) {
        keepReaderState();
        out.remarkPlaces.clear(); // a message box numbers no remark
        out.kind = CheckOutcome::Kind::Message;
        out.icon = icon;
        out.message = text;
        return out;
    };
    // A failed document: the Word reader's users are told how to repair the
    // file, the PDF reader's failure is shown as it is.
    auto documentFailure = [&](const QString& message) {
        if (format == DocumentFormat::Word)
            return showMessage(MessageIcon::Error, kWordFailedMessage);
        return showMessage(MessageIcon::Error, message.isEmpty() ? kParseFailedMessage : message);
    };

    QByteArray fileBytes;
    long long fileSize = 0;
    const FileRead read = readDocumentFile(nativePath, fileBytes, fileSize);
    if (read == FileRead::NotRegular)
        return showMessage(MessageIcon::Information, notRegularFileMessage());
    if (read == FileRead::TooLarge)
        return showMessage(MessageIcon::Error, fileTooLargeMessage(fileSize));

    try {
        if (stages.createReader)
            reader = stages.createReader(format);
        if (!reader)
            throw NorvelkError(kParseFailedMessage);
        data.props = &reader->props();
        reader->setLevel(data.levelCode.toInt());
        if (read == FileRead::Read) {
            reader->loadBytes(std::move(fileBytes));
        } else if (read == FileRead::Unopened && nativePath == QFile::encodeName(input.path)) {
            // A file that cannot be opened (absent, not permitted) is the reader's to report, as
            // a document it cannot read. A name whose bytes `path` does not hold is not handed
            // on: decoded, it could name another file.
            reader->load(input.path);
        } else {
            throw NorvelkError(kParseFailedMessage);
        }
        if (reader->parseFailed())
            throw NorvelkError(kParseFailedMessage);

        out.memoCleared = true;
        reader->analyse();
        out.paragraphs = reader->paragraphs();

        // Structure stage: a failure costs only its own remarks.
        try {
            if (!data.kindCode.isEmpty() && stages.workAbbrevFor)
                data.workAbbrev = stages.workAbbrevFor(data.kindCode);
            data.props = &reader->props();
            if (stages.checkStructure)
                stages.checkStructure(reader->paragraphs(), data, remarks.items, input.titleWords);
        } catch (...) {
            remarks.recordWholeWork();
            remarks.addRemark(kStructureFailedRemark);
        }
        remarks.recordWholeWork();

        if (reader->isWord() && stages.checkPictures) {
            bool ok = false;
            try {
                ok = stages.checkPictures(*reader, data, pictureLock);
            } catch (const std::exception&) {
                // The pass reports its own failures as false; anything else it
                // lets through (memory exhausted by a huge picture) means the
                // same to the user.
                ok = false;
            }
            if (!ok)
                remarks.addRemarkAndAbort(kPicturesFailedRemark + data.fileName);
        }

        // The structure rules colour some remarks; none of that reaches the user.
        stripMarkup(remarks.items);
        markupStripped = true;

        addMeasurementRemarks(remarks.items, reader->props(), data, reader->isWord(), &remarks.sources);

        if (stages.spellCheck) {
            UnknownWordList unknown;
            QString spellError;
            enum class SpellResult { Ok, Failed, Error, OtherError } result = SpellResult::Ok;
            try {
                if (!stages.spellCheck(reader->paragraphs(), data, unknown, spellError))
                    result = SpellResult::Failed;
                else
                    addUnknownWordsRemark(remarks.items, data, unknown, &remarks.sources,
                                          &reader->paragraphs());
            } catch (const NorvelkError&) {
                result = SpellResult::Error;
            } catch (...) {
                result = SpellResult::OtherError;
            }
            out.unknownWords = std::move(unknown);
            out.stageError = spellError;
            // The abort is raised outside the stage's own guard so that its
            // remark is added once.
            if (result == SpellResult::Failed || result == SpellResult::Error)
                remarks.addRemarkAndAbort(kSpellFailedRemark + data.fileName + data.fileExt);
            if (result == SpellResult::OtherError)
                remarks.addRemarkAndAbort(kSpellCrashedRemark);
        }

        keepReaderState();
        out.kind = remarks.items.isEmpty() ? CheckOutcome::Kind::Clean : CheckOutcome::Kind::Remarks;
        out.memo = memoLines(input.path, remarks.items);
        return out;
    } catch (const RunAborted&) {
        if (reader && reader->documentProtected())
            return showMessage(MessageIcon::Error, kProtectedMessage);
        // Users must see why the run stopped: the remarks so far, the abort's last.
        if (!markupStripped)
            stripMarkup(remarks.items);
        keepReaderState();
        out.kind = CheckOutcome::Kind::Remarks;
        out.aborted = true;
        out.memo = memoLines(input.path, remarks.items);
        return out;
    } catch (const NorvelkError& e) {
        if (reader && reader->documentProtected())
            return showMessage(MessageIcon::Error, kProtectedMessage);
        // An error without a message would otherwise end the run silently, as
        // if the document had been checked.
        return documentFailure(e.message());
    } catch (const std::exception& e) {
        if (reader && reader->documentProtected())
            return showMessage(MessageIcon::Error, kProtectedMessage);
        const QString text = QString::fromLocal8Bit(e.what());
        return text.isEmpty() ? documentFailure(QString()) : showMessage(MessageIcon::Error, text);
    } catch (...) {
        if (reader && reader->documentProtected())
            return showMessage(MessageIcon::Error, kProtectedMessage);
        return documentFailure(QString());
    }
}

QString memoFileLine(const QString& path) {
    return QStringLiteral("Файл: ") + path;
}

QString notRegularFileMessage() {
    return QStringLiteral("Укажите (перетащите) файл формата docx или pdf: папки, каналы и устройства "
                          "не проверяются.");
}

QString fileTooLargeMessage(long long bytes) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const double gib = double(bytes) / double(1LL << 30);
    const QString size =
        gib >= 1.0 ? russian.toString(gib, 'f', 1) + QStringLiteral(" ГБ")
                   : russian.toString(double(bytes) / double(1LL << 20), 'f', 1) + QStringLiteral(" МБ");
    return QStringLiteral("Файл слишком большой для проверки: %1 (%2 байт). Проверяются файлы размером "
                          "не более %3 МБ.")
        .arg(size)
        .arg(bytes)
        .arg(limits::maxDocumentFileBytes >> 20);
}

QString titleWordsLoadError() {
    return QStringLiteral(
        "Ошибка при загрузке титульного листа!\r\nПроверка титульного листа производится не будет...");
}

bool loadTitleWords(QStringList& words) {
    words.clear();
    QByteArray raw;
    if (!loadResource(QStringLiteral("TITUL"), raw))
        return false;
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        return false;
    const QString text = decoder.decode(raw);
    if (decoder.hasError())
        return false;
    for (const QString& line : text.split(QStringLiteral("\n"))) {
        const QString word = line.trimmed().toLower();
        if (!word.isEmpty())
            words << word;
    }
    return true;
}

} // namespace norvelk
