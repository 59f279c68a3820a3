#pragma once
// One check run: from a file and a kind of work to the lines the user sees.
// Both front ends (the window and norvelk-check) call runCheck and only
// present its outcome.
#include "records/doc_props.h"
#include "records/doc_test_data.h"
#include "records/document_reader.h"
#include "records/paragraph_list.h"
#include "records/place.h"
#include "records/word_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace norvelk {

// The kinds of work the user can pick, in the order of the window's buttons.
enum class WorkKind { Bak, Mag, Spec, Asp, Nir, Kyp, Kyr, Pr };

struct WorkKindInfo {
    WorkKind kind;
    const char* name;    // the command line's name: "bak" ... "pr"
    const char* caption; // the radio button's caption (UTF-8)
    const char* kindCode;
    const char* levelCode;
};

std::span<const WorkKindInfo> workKinds();
const WorkKindInfo& workKindInfo(WorkKind kind);
std::optional<WorkKind> workKindByName(const QString& name);

enum class DocumentFormat { Word, Pdf };
enum class MessageIcon { Information, Error };

// The later stages of a run. Each may be left empty: an empty stage is
// skipped, so that the run works while parts of the program are missing and
// tests can drive it with fakes.
struct CheckStages {
    // Makes the reader for the file's format. A null reader counts as a file
    // that cannot be parsed.
    std::function<std::unique_ptr<TDocumentReader>(DocumentFormat)> createReader;
    // The abbreviation of a non-thesis kind of work ("1" -> "КуП" ...).
    std::function<QString(const QString& kindCode)> workAbbrevFor;
    // The structure rules; they add remarks and counters and may shorten the
    // paragraph list. An exception becomes a remark.
    std::function<void(ParagraphList&, DOC_TEST_DATA&, QStringList& remarks, const QStringList& titleWords)>
        checkStructure;
    // The picture pass over a Word document; false aborts the run. The lock
    // is held around each picture decode.
    std::function<bool(TDocumentReader&, DOC_TEST_DATA&, std::mutex& pictureLock)> checkPictures;
    // The spell check; false aborts the run. An error that stopped its scan
    // leaves its text in `errorMessage`, which the user sees in an error box.
    std::function<bool(const ParagraphList&, DOC_TEST_DATA&, UnknownWordList&, QString& errorMessage)>
        spellCheck;
};

// The stages of this build (default_stages.cpp).
CheckStages defaultStages();

struct CheckInput {
    QString path; // shown in the "Файл: " line as given
    // The file's name as the system spells it, byte for byte. A command line may name a file in
    // any encoding, and such a name does not survive decoding into `path`; empty: `path` encoded
    // as the system encodes file names.
    QByteArray nativePath;
    std::optional<WorkKind> kind;
    QStringList titleWords;            // the loaded title-page word list
    std::mutex* pictureLock = nullptr; // the process's picture lock; a private one when null
    // A path that names nothing, a folder or a file this process may not read ends the run in an
    // error that says so and names the path, before its extension is looked at. The command line
    // takes names typed by hand: a mistyped one was told to re-save the document in MS Word. Off,
    // such a path goes the window's way (a folder is refused by its extension or its type, a file
    // that will not open is the reader's to report).
    bool reportPathProblems = false;
};

struct CheckOutcome {
    enum class Kind { Clean, Remarks, Message };
    Kind kind = Kind::Message;

    // Clean and Remarks: the memo lines ("Файл: " line first).
    QStringList memo;
    // Message: what the box shows.
    MessageIcon icon = MessageIcon::Information;
    QString message;

    // The run got as far as replacing the memo's instructions; a message box
    // after that point leaves the memo empty and left-aligned.
    bool memoCleared = false;
    // A stage stopped the run; the memo holds the remarks up to and including
    // the stage's own.
    bool aborted = false;
    // An error box a stage asked for on top of the memo lines (the spell
    // check's own error).
    QString stageError;

    bool readerCreated = false;
    bool isWord = false;
    DOC_PROPS props;              // the reader's record as it was at the end of the run
    DOC_TEST_DATA testData;       // with `props` cleared: the reader is gone
    UnknownWordList unknownWords; // in the order of the remark
    ParagraphList paragraphs;     // as the reader's analysis left them
    // One entry per numbered remark of the memo, in its order, with the places it applies to;
    // the annotated copy and the front ends' place lists read it.
    std::vector<RemarkPlaces> remarkPlaces;

    // 0 no remark, 1 remarks, 2 a message box.
    int exitStatus() const;
};

CheckOutcome runCheck(const CheckInput& input, const CheckStages& stages);

// The memo's first line, naming the checked file as it was given.
QString memoFileLine(const QString& path);
// The message for a path that names no regular file (a folder, a pipe, a device).
QString notRegularFileMessage();
// The message for a file above limits::maxDocumentFileBytes, naming its size.
QString fileTooLargeMessage(long long bytes);

// The title-page word list from the "TITUL" resource: lower-cased, trimmed,
// without empty lines. False, with `words` empty, when it cannot be read.
bool loadTitleWords(QStringList& words);

// The error shown when the title-page word list cannot be loaded.
QString titleWordsLoadError();

} // namespace norvelk
