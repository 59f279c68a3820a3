#include "check/outcome_report.h"

#include <QJsonArray>

namespace norvelk {

namespace {

QString outcomeName(CheckOutcome::Kind kind) {
    switch (kind) {
    case CheckOutcome::Kind::Clean:
        return QStringLiteral("clean");
    case CheckOutcome::Kind::Remarks:
        return QStringLiteral("remarks");
    case CheckOutcome::Kind::Message:
        break;
    }
    return QStringLiteral("message");
}

QString iconName(MessageIcon icon) {
    return icon == MessageIcon::Error ? QStringLiteral("error") : QStringLiteral("information");
}

QJsonObject testDataJson(const DOC_TEST_DATA& d) {
    QJsonObject o;
    o[QStringLiteral("posReferat")] = d.posReferat;
    o[QStringLiteral("posSynopsis")] = d.posSynopsis;
    o[QStringLiteral("posAnnotation")] = d.posAnnotation;
    o[QStringLiteral("posAbstract")] = d.posAbstract;
    o[QStringLiteral("posAbstractStart")] = d.posAbstractStart;
    o[QStringLiteral("posContents")] = d.posContents;
    o[QStringLiteral("posNormRefs")] = d.posNormRefs;
    o[QStringLiteral("posDefinitions")] = d.posDefinitions;
    o[QStringLiteral("posAbbreviations")] = d.posAbbreviations;
    o[QStringLiteral("posIntroduction")] = d.posIntroduction;
    o[QStringLiteral("posMainPart")] = d.posMainPart;
    o[QStringLiteral("posConclusion")] = d.posConclusion;
    o[QStringLiteral("posSources")] = d.posSources;
    o[QStringLiteral("posAppendixA")] = d.posAppendixA;
    o[QStringLiteral("posFirstAppendix")] = d.posFirstAppendix;
    o[QStringLiteral("fileName")] = d.fileName;
    o[QStringLiteral("fileExt")] = d.fileExt;
    o[QStringLiteral("kindCode")] = d.kindCode;
    o[QStringLiteral("workAbbrev")] = d.workAbbrev;
    o[QStringLiteral("levelCode")] = d.levelCode;
    o[QStringLiteral("sourceEntriesNotBibliographic")] = d.sourceEntriesNotBibliographic;
    o[QStringLiteral("citationCount")] = d.citationCount;
    o[QStringLiteral("wordsChecked")] = d.wordsChecked;
    o[QStringLiteral("unknownWords")] = d.unknownWords;
    o[QStringLiteral("longWordsLength")] = d.longWordsLength;
    o[QStringLiteral("highestContentsPage")] = d.highestContentsPage;
    o[QStringLiteral("appendixPage")] = d.appendixPage;
    o[QStringLiteral("bodyChars")] = d.bodyChars;
    o[QStringLiteral("bodyLetters")] = d.bodyLetters;
    o[QStringLiteral("longWordFactor")] = d.longWordFactor;
    o[QStringLiteral("unknownScore")] = d.unknownScore;
    o[QStringLiteral("denseWindowSum")] = d.denseWindowSum;
    o[QStringLiteral("denseWindowMean")] = d.denseWindowMean;
    o[QStringLiteral("densePercent")] = d.densePercent;
    return o;
}

} // namespace

QJsonObject outcomeJson(const QString& file, const QString& kind, const CheckOutcome& out,
                        bool withParagraphs) {
    QJsonObject o;
    o[QStringLiteral("file")] = file;
    o[QStringLiteral("kind")] = kind;
    o[QStringLiteral("outcome")] = outcomeName(out.kind);
    o[QStringLiteral("aborted")] = out.aborted;
    o[QStringLiteral("memo")] = QJsonArray::fromStringList(out.memo);
    if (out.kind == CheckOutcome::Kind::Message || !out.stageError.isEmpty()) {
        QJsonObject m;
        const bool box = out.kind == CheckOutcome::Kind::Message;
        m[QStringLiteral("icon")] = iconName(box ? out.icon : MessageIcon::Error);
        m[QStringLiteral("text")] = box ? out.message : out.stageError;
        o[QStringLiteral("message")] = m;
    }
    QJsonObject counters;
    for (int i = 0; i < kCounterCount; ++i) {
        const QString name = QString::fromLatin1(counterName(i));
        if (name.isEmpty())
            continue;
        QJsonObject c;
        c[QStringLiteral("value")] = out.props.counters[static_cast<size_t>(i)];
        c[QStringLiteral("sample")] = out.props.sample(i);
        counters[name] = c;
    }
    o[QStringLiteral("counters")] = counters;
    o[QStringLiteral("floatingShapesSize")] = double(out.props.floatingShapesSize);
    o[QStringLiteral("floatingPicturesSize")] = double(out.props.floatingPicturesSize);
    o[QStringLiteral("parseFailed")] = out.props.parseFailed;
    o[QStringLiteral("documentProtected")] = out.props.documentProtected;
    // Nested, because "unknownWords" names both the count and the list.
    o[QStringLiteral("testData")] = testDataJson(out.testData);
    QJsonArray unknown;
    for (const WordCount& w : out.unknownWords) {
        QJsonObject e;
        e[QStringLiteral("word")] = w.word;
        e[QStringLiteral("count")] = w.count;
        unknown.append(e);
    }
    o[QStringLiteral("unknownWords")] = unknown;
    if (withParagraphs) {
        QJsonArray paragraphs;
        for (const Paragraph& p : out.paragraphs.items()) {
            QJsonObject e;
            e[QStringLiteral("flags")] = p.flags;
            e[QStringLiteral("text")] = p.text;
            paragraphs.append(e);
        }
        o[QStringLiteral("paragraphs")] = paragraphs;
    }
    return o;
}

QStringList outcomeTextLines(const CheckOutcome& out, bool withParagraphs) {
    QStringList lines;
    if (withParagraphs)
        for (const Paragraph& p : out.paragraphs.items())
            lines << QString::number(p.flags) + QLatin1Char('\t') + p.text;
    if (!out.stageError.isEmpty())
        lines << QStringLiteral("error: ") + out.stageError;
    if (out.kind == CheckOutcome::Kind::Message)
        lines << (out.icon == MessageIcon::Error ? QStringLiteral("error: ") : QStringLiteral("info: ")) +
                     out.message;
    else
        lines << out.memo;
    return lines;
}

} // namespace norvelk
