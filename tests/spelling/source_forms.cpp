/*
 * Builds the word lists that the quality tests measure the dictionary against, by running the
 * builder's own reading code, which is compiled into this file, over the installed Hunspell files
 * and over OpenCorpora's dictionary. Each list is built once, on its first call, and kept for the
 * rest of the run. If reading fails, the list stays empty, so callers must handle an empty result.
 */
#include "source_forms.h"

#include "hunspell_peer.h"

// The builder's reading of the .dic and .aff files and of OpenCorpora's
// dictionary, compiled into the tests.
#include "../../tools/dictbuild/affix.cpp"
#include "../../tools/dictbuild/opencorpora.cpp"

#include <algorithm>

const SourceForms& sourceForms() {
    // A function-local static is initialised once, on the first call, and C++ makes that first
    // initialisation thread-safe, so the files are read at most once per run.
    static const SourceForms forms = [] {
        SourceForms out;
        dictbuild::AffixRules rules;
        std::vector<dictbuild::Entry> entries;
        QString error;
        const QString dir = QString::fromLatin1(HunspellPeer::kDir);
        // A missing or unreadable .aff or .dic file gives back the empty `SourceForms`, which is
        // the "not installed" case that the header describes.
        if (!rules.load(dir + QStringLiteral("/ru_RU.aff"), error) ||
            !dictbuild::loadDic(dir + QStringLiteral("/ru_RU.dic"), entries, error))
            return out;
        std::vector<dictbuild::Form> expanded;
        for (const dictbuild::Entry& e : entries) {
            expanded.clear();
            rules.expand(e, expanded);
            for (const dictbuild::Form& f : expanded) {
                // The counter is checked before it is incremented, so forms 0, 16, 32 and so on go
                // into the sample, and `expanded` ends as the total number of forms.
                if (out.expanded++ % 16 == 0)
                    out.sample.push_back(f.word);
                const dictbuild::U16 n = dictbuild::normalise(f.word);
                // Forms that `normalise` turns into nothing are counted and sampled but not
                // listed.
                if (!n.empty())
                    out.normalised.push_back(QString::fromStdU16String(n));
            }
        }
        std::sort(out.normalised.begin(), out.normalised.end());
        out.normalised.erase(std::unique(out.normalised.begin(), out.normalised.end()), out.normalised.end());
        return out;
    }();
    return forms;
}

const std::vector<QString>& openCorporaForms() {
    static const std::vector<QString> forms = [] {
        std::vector<QString> out;
#ifdef NORVELK_OPENCORPORA_DIR
        std::vector<QStringList> lexemes;
        QString error;
        if (!dictbuild::loadOpenCorpora(QStringLiteral(NORVELK_OPENCORPORA_DIR), lexemes, error))
            return out;
        for (const QStringList& lexeme : lexemes)
            for (const QString& f : lexeme) {
                const dictbuild::U16 n = dictbuild::normalise(f);
                // Forms of 2 to 42 code units are kept, so single letters and anything longer than
                // the lookup accepts are dropped.
                if (n.size() >= 2 && n.size() <= 42)
                    out.push_back(QString::fromStdU16String(n));
            }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
#endif
        return out;
    }();
    return forms;
}
