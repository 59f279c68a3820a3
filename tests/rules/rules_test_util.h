#pragma once
// Paragraph lists and one structure check run, built in memory for the tests.
#include "rules/structure.h"
#include "rules/structure_internal.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace norvelk::test {

// One entry per string; a leading "{N}" gives the entry's flag bits.
inline ParagraphList makeList(const QStringList& lines) {
    ParagraphList list;
    for (QString line : lines) {
        int flags = 0;
        if (line.startsWith(QLatin1Char('{'))) {
            const qsizetype close = line.indexOf(QLatin1Char('}'));
            flags = line.mid(1, close - 1).toInt();
            line = line.mid(close + 1);
        }
        list.add(line, flags);
    }
    return list;
}

inline QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The title-page word list as the window loads it.
inline QStringList titleWords() {
    QStringList out;
    for (const QString& l : readLines(QStringLiteral(NORVELK_SOURCE_DIR "/resources/titul.txt"))) {
        const QString t = l.trimmed().toLower();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

inline QString stripTags(QString s) {
    s.remove(QStringLiteral("<font color=\"green\"/>"));
    s.remove(QStringLiteral("<font color=\"maroon\"/>"));
    s.remove(QStringLiteral("<font color=\"black\"/>"));
    return s;
}

// One structure check with its records. The executable is a test program
// unless a test says otherwise.
struct StructureCheck {
    ParagraphList paragraphs;
    std::unique_ptr<DOC_PROPS> props = std::make_unique<DOC_PROPS>();
    DOC_TEST_DATA data;
    QStringList remarks;
    QStringList words = titleWords();
    QString executable = QStringLiteral("/usr/lib/norvelk/test_rules");

    explicit StructureCheck(const QStringList& lines, const QString& level = QStringLiteral("0"),
                            const QString& kind = QString())
        : paragraphs(makeList(lines)) {
        data.props = props.get();
        data.levelCode = level;
        data.kindCode = kind;
        data.workAbbrev = workAbbrevFor(kind);
    }

    // Kept after the check so that tests can look at its contents entries and marks.
    std::unique_ptr<rules::StructureRun> state;

    StructureCheck& run() {
        state = std::make_unique<rules::StructureRun>(paragraphs, data, remarks, words);
        state->executablePath = executable;
        rules::checkStructureWith(*state);
        return *this;
    }

    int counter(DocCounter c) const { return props->counters[c]; }
    const QString& sample(DocCounter c) const { return props->sample(c); }
    QStringList plainRemarks() const {
        QStringList out;
        for (const QString& r : remarks)
            out.append(stripTags(r));
        return out;
    }
};

// Quoted pieces as they appear in a sample: "a", "b".
inline QString quoted(const QStringList& pieces) {
    QStringList q;
    for (const QString& p : pieces)
        q.append(QLatin1Char('"') + p + QLatin1Char('"'));
    return q.join(QStringLiteral(", "));
}

// n Russian letters in words of five, to give a paragraph a known size.
inline QString letters(int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i % 5 == 0)
            s += QLatin1Char(' ');
        s += QChar(0x0430 + (i % 32));
    }
    return s;
}

} // namespace norvelk::test
