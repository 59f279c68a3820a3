/*
 * Makes a copy of a checked file with its remarks written in. remarksForCopy picks the remark
 * records, annotatedCopyBytes hands them with the original bytes to the Word or PDF writer by the
 * outcome's format, and writeAnnotatedCopy reads the checked file again, refuses unusable cases
 * and writes the result.
 */
#include "check/annotated_copy.h"

#include "pdf/pdf_reader.h"
#include "records/limits.h"
#include "word/word_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace norvelk {

QString annotatedCopyName(const QString& path, bool isWord) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 is not an extension: "a.v2.docx" gives "a.v2-замечания.docx", ".docx"
    // gives ".docx-замечания.docx".
    const QString base = dot > 0 ? name.left(dot) : name;
    return base + QStringLiteral("-замечания.") + (isWord ? QStringLiteral("docx") : QStringLiteral("pdf"));
}

std::vector<RemarkPlaces> remarksForCopy(const CheckOutcome& out) {
    // The outcome's own records are kept; only a remarks outcome without any is rebuilt from its
    // memo.
    if (!out.remarkPlaces.empty() || out.kind != CheckOutcome::Kind::Remarks)
        return out.remarkPlaces;
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\. (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    std::vector<RemarkPlaces> remarks;
    // Index 0 is skipped because the memo opens with the file line.
    for (qsizetype i = 1; i < out.memo.size(); ++i) {
        const QRegularExpressionMatch m = numbered.match(out.memo[i]);
        if (!m.hasMatch())
            continue;
        RemarkPlaces r;
        r.number = m.captured(1).toInt();
        r.text = m.captured(2);
        while (r.stars < r.text.size() && r.text[r.stars] == QLatin1Char('*'))
            ++r.stars;
        // The memo carries no places, so each rebuilt remark speaks of the whole work.
        r.documentWide = true;
        remarks.push_back(std::move(r));
    }
    return remarks;
}

bool annotatedCopyBytes(const CheckOutcome& out, const QByteArray& original, QByteArray& copy) {
    const std::vector<RemarkPlaces> remarks = remarksForCopy(out);
    return out.isWord ? word::annotateWordCopy(original, remarks, copy)
                      : pdf::annotatePdfCopy(original, remarks, copy);
}

AnnotatedCopyResult writeAnnotatedCopy(const CheckOutcome& out, const QString& path,
                                       const QByteArray& nativePath, const QString& target) {
    AnnotatedCopyResult result;
    result.path = target;
    const auto failed = [&](const QString& why) {
        result.error = QStringLiteral("Копия с замечаниями не записана: %1 (%2).").arg(target, why);
        return result;
    };
    if (out.kind == CheckOutcome::Kind::Message)
        return failed(QStringLiteral("файл не проверен"));
    QFile input(nativePath.isEmpty() ? path : QFile::decodeName(nativePath));
    // The size is checked before readAll, so an oversized file is refused without being read.
    if (!input.open(QIODevice::ReadOnly) || input.size() > limits::maxDocumentFileBytes)
        return failed(QStringLiteral("проверенный файл не читается"));
    const QByteArray original = input.readAll();
    input.close();
    QByteArray copy;
    if (!annotatedCopyBytes(out, original, copy))
        return failed(QStringLiteral("файл не удалось разобрать для копии"));
    // A target that resolves to the checked file itself is refused, so the original is never
    // overwritten.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(input.fileName()).absoluteFilePath())
        return failed(QStringLiteral("это сам проверенный файл"));
    QSaveFile file(target);
    // QSaveFile replaces the target only on commit, after every byte has been written.
    if (!file.open(QIODevice::WriteOnly) || file.write(copy) != copy.size() || !file.commit())
        return failed(file.errorString());
    result.written = true;
    return result;
}

} // namespace norvelk
