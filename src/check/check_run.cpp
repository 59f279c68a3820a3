#include "check/check_run.h"

#include "records/errors.h"
#include "records/resources.h"
#include "check/remarks.h"

#include <QStringDecoder>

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
const QString kFileLinePrefix = QStringLiteral("Файл: ");
const QString kNoRemarksLine = QStringLiteral("Проверка закончена. Замечаний нет.");

// The error that ends a run on purpose. It carries no message, so no box is
// shown for it; its remark is already on the list.
class RunAborted : public NorvelkError {
  public:
    RunAborted() : NorvelkError(QString()) {}
};

class RemarkList {
  public:
    void addRemark(const QString& text) { items << text; }
    [[noreturn]] void addRemarkAndAbort(const QString& text) {
        items << text;
        throw RunAborted();
    }
    QStringList items;
};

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
    lines << kFileLinePrefix + path;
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

    // Takes what the front ends report from the reader before it goes.
    auto keepReaderState = [&] {
        if (reader) {
            out.readerCreated = true;
            out.props = reader->props();
        }
        out.testData = data;
        out.testData.props = nullptr;
    };
    auto showMessage = [&](MessageIcon icon, const QString& text) {
        keepReaderState();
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

    try {
        if (stages.createReader)
            reader = stages.createReader(format);
        if (!reader)
            throw NorvelkError(kParseFailedMessage);
        data.props = &reader->props();
        reader->setLevel(data.levelCode.toInt());
        reader->load(input.path);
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
            remarks.addRemark(kStructureFailedRemark);
        }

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

        addMeasurementRemarks(remarks.items, reader->props(), data, reader->isWord());

        if (stages.spellCheck) {
            UnknownWordList unknown;
            QString spellError;
            enum class SpellResult { Ok, Failed, Error, OtherError } result = SpellResult::Ok;
            try {
                if (!stages.spellCheck(reader->paragraphs(), data, unknown, spellError))
                    result = SpellResult::Failed;
                else
                    addUnknownWordsRemark(remarks.items, data, unknown);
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
