#pragma once
// Pieces of the structure rules shared between their source files and open to
// the tests. Not for other modules: they call structure.h and text_helpers.h.
#include "records/doc_test_data.h"
#include "records/paragraph_list.h"
#include "rules/text_helpers.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <vector>

namespace norvelk::rules {

// ---- text forms -------------------------------------------------------------

// FindMode and findParagraph are in rules/text_helpers.h; the PDF reader's list
// clean-up searches the list with them too.

struct RangeMeasure {
    int paragraphs = 0; // non-empty entries
    int chars = 0;      // their length after trimming and collapsing double spaces
    int letters = 0;    // their Russian letters
};

// Measures the entries from `start` while below `end`; a range whose end is not
// above its start is empty. Throws NorvelkError on an index outside the list.
RangeMeasure measureRange(const ParagraphList& list, int start, int end);

bool isRussianLetter(QChar c); // Ё, А..я, ё
// Trimmed; then each pair of adjacent spaces loses its second space, in one pass.
QString collapsed(const QString& text);
// The form in which headings of the contents and of the body are compared.
QString normaliseHeading(const QString& text, bool stripDigits);
// 0..4: how many dot-separated integers (2..5) open the text, less one.
int numberingLevel(const QString& text);
// The same, but every integer must lie in 1..1000; -1 rejects the text.
int boundedNumberingLevel(const QString& text);
// The standard leading-integer conversion: white space, a sign, digits; 0 when
// there are none; saturates instead of overflowing.
int leadingInteger(const QString& text);
bool isBibliographic(const QString& text);
// True when the executable's file name stands for the program's own executable.
bool isOwnExecutable(const QString& executablePath);

// Checked entry access: a wrong index is a fault of the rules that ends the step.
const QString& entryAt(const ParagraphList& list, int i);

// ---- one run of the structure check ------------------------------------------

struct ContentsEntry {
    QString text;         // normalised with digit stripping
    int level = 0;        // numbering level 0..4
    int joined = 0;       // extra body paragraphs joined to match it
    int headingIndex = 0; // its body heading in the working list, 0 while none is found
    int entry = -1;       // its first line in the working list
};

enum RequiredHeading : int { kReqIntroduction, kReqConclusion, kReqSources, kReqAppendix, kReqCount };

constexpr int kMaxSourceNumber = 1000; // citations and numbered entries beyond it are not sources

struct StructureRun {
    StructureRun(ParagraphList& p, DOC_TEST_DATA& d, QStringList& r, const QStringList& w)
        : paragraphs(p), data(d), remarks(r), titleWords(w) {}

    ParagraphList& paragraphs; // the reader's list; only the last step changes it
    DOC_TEST_DATA& data;
    QStringList& remarks;
    const QStringList& titleWords;
    QString executablePath;

    ParagraphList working; // lower-cased, trimmed copy with the same flags

    // contents
    std::vector<ContentsEntry> contents;
    bool required[kReqCount] = {};
    QString firstHeading;       // the first heading of the main part as the contents give it
    int firstHeadingIndex = -1; // its contents entry
    int lastChapterIndex = -1;  // the contents entry before "заключение"
    int ascendingPages = 0;
    int descendingPages = 0;

    // sources
    int sourcesEnd = 0; // E: the first entry after the list of sources
    std::bitset<kMaxSourceNumber + 1> cited;
    // The entry of each numbered source, and the entry that cited each number first, for the
    // places of the remarks on them; -1 where there is none.
    std::vector<int> sourceEntry = std::vector<int>(kMaxSourceNumber + 1, -1);
    std::vector<int> citingEntry = std::vector<int>(kMaxSourceNumber + 1, -1);
    int citationEntry = -1; // the entry whose citations are being read

    int counter(DocCounter c) const { return data.props ? data.props->counters[c] : 0; }
    // A finding on entry `entry` of the list (its place), or on the whole work with -1.
    void sample(DocCounter c, const QString& text, int entry) {
        addSample(data, c, text, true, entry >= 0 ? placeInEntry(paragraphs, entry) : Place{});
    }
    void serious() {
        if (data.props)
            data.props->counters[seriousStructureErrors] += 1;
    }
    // Next tracked element after position p, -1 when there is none.
    int nextElementAfter(int p) const;
};

// Remark colour wrappers.
QString greenRemark(const QString& text);
QString maroonRemark(const QString& text);

// The structure check with the executable path given (tests) instead of taken
// from the running application.
void checkStructureWith(StructureRun& run);

// Parts run by the structure check, in its order.
void checkTitlePage(StructureRun& run);
void checkWorkName(StructureRun& run, int titleEnd);
void findSourcesAndAppendices(StructureRun& run); // includes the numbering and the citations
void readContents(StructureRun& run);             // contents, page remarks, required headings
void findMainPart(StructureRun& run);
void remarkUndeterminedMainPart(StructureRun& run);
void matchContentsToBody(StructureRun& run); // entries against headings, section sizes
void matchBodyToContents(StructureRun& run); // numbered headings against the contents
void concludeSources(StructureRun& run);     // remarks, removal of title part and list

} // namespace norvelk::rules
