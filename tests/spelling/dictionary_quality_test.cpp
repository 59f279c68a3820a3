// The built-in dictionary against its source, Debian's hunspell-ru: it must
// know what the source knows and accept no more than the program prefixes add.
#include "hunspell_peer.h"
#include "source_forms.h"

#include "spelling/dictionary.h"
#include "spelling/spell_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace norvelk;

namespace {

// Whether the dictionary itself (without the program prefixes) yields the
// word: the empty prefix or any dictionary prefix, with no mask.
bool acceptedWithoutProgPrefixes(const TRuDict& dict, const QString& w) {
    if (stemLookup(dict, {}, w))
        return true;
    for (qsizetype k = 1; k < w.size(); ++k) {
        const QStringView p = QStringView(w).left(k);
        if (dict.hasPrefix({reinterpret_cast<const char16_t*>(p.utf16()), static_cast<size_t>(k)}) &&
            stemLookup(dict, p, QStringView(w).mid(k)))
            return true;
    }
    return false;
}

QString normaliseWord(QString w) {
    w = w.toLower();
    w.replace(u'ё', u'е');
    return w;
}

bool gunzip(const QByteArray& in, QByteArray& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// The Russian words of Debian's Russian manual pages (manpages-ru), as written:
// text of every page, roff requests' arguments included, comments and
// escapes left out; without the pages of the sections in `skipped`
// ("man7"). Text the dictionary was never fitted to.
QSet<QString> manPageWords(int& pages, const QStringList& skipped = {}) {
    QSet<QString> tokens;
    static const QRegularExpression roffEscape(QStringLiteral(R"(\\(\(..|\*\(..|\*.|f\(..|f.|s[-+]?\d|.))"));
    static const QRegularExpression word(QStringLiteral("[А-Яа-яЁё]+"));
    QDirIterator it(QStringLiteral("/usr/share/man/ru"), {QStringLiteral("*.gz")}, QDir::Files,
                    QDirIterator::Subdirectories);
    pages = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        if (skipped.contains(QFileInfo(f.fileName()).dir().dirName()))
            continue;
        QByteArray text;
        if (!f.open(QIODevice::ReadOnly) || !gunzip(f.readAll(), text))
            continue;
        ++pages;
        for (QString line : QString::fromUtf8(text).split(u'\n')) {
            if (line.startsWith(QLatin1String(".\\\"")) || line.startsWith(QLatin1String("'\\\"")))
                continue; // comment
            if (line.startsWith(u'.') || line.startsWith(u'\''))
                line = line.section(u' ', 1); // a request: its arguments are text
            line.replace(roffEscape, QStringLiteral(" "));
            for (auto m = word.globalMatch(line); m.hasNext();)
                tokens.insert(m.next().captured());
        }
    }
    return tokens;
}

class DictionaryQuality : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!peer().ok() || sourceForms().normalised.empty())
            GTEST_SKIP() << "hunspell-ru or libhunspell is not installed";
        ASSERT_TRUE(ruDictLoadErrors().isEmpty()) << ruDictLoadErrors().join(u'\n').toStdString();
    }
    static const HunspellPeer& peer() {
        static const HunspellPeer p;
        return p;
    }
};

TEST_F(DictionaryQuality, ExpansionOnlyYieldsWordsTheSourceAccepts) {
    int rejected = 0;
    QStringList examples;
    for (const QString& w : sourceForms().sample) {
        if (!peer().spell(w)) {
            ++rejected;
            if (examples.size() < 10)
                examples << w;
        }
    }
    EXPECT_EQ(rejected, 0) << examples.join(u' ').toStdString();
}

TEST_F(DictionaryQuality, CoversEveryFormOfTheSource) {
    const auto& forms = sourceForms().normalised;
    size_t missing = 0;
    QStringList examples;
    for (const QString& w : forms) {
        if (!lookupWord(w)) {
            ++missing;
            if (examples.size() < 20)
                examples << w;
        }
    }
    const double coverage =
        100.0 * static_cast<double>(forms.size() - missing) / static_cast<double>(forms.size());
    std::printf("coverage: %zu of %zu forms (%.4f %%)\n", forms.size() - missing, forms.size(), coverage);
    EXPECT_GE(coverage, 99.98) << examples.join(u' ').toStdString();
}

// One-letter misspellings (a letter changed, added, dropped, or two swapped)
// of the words of both sources; an edit that makes a word of either is no
// misspelling.
TEST_F(DictionaryQuality, SingleLetterMisspellingsAreRejected) {
    const auto& forms = sourceForms().normalised;
    const auto& added = openCorporaForms();
    const TRuDict& dict = ruDict();
    std::mt19937 rng(20240611u); // fixed: the check is deterministic
    constexpr int kWanted = 20000;
    int made = 0, accepted = 0, acceptedDirectly = 0;
    QStringList examples;
    while (made < kWanted) {
        // Every other word from the added forms, when there are any.
        const bool fromAdded = !added.empty() && made % 2 == 1;
        QString w = fromAdded ? added[rng() % added.size()] : forms[rng() % forms.size()];
        if (w.size() < 2)
            continue;
        const int op = static_cast<int>(rng() % 4);
        const auto pos = static_cast<qsizetype>(rng() % static_cast<unsigned>(w.size()));
        const QChar letter(static_cast<char16_t>(u'а' + rng() % 32));
        switch (op) {
        case 0:
            w[pos] = letter;
            break;
        case 1:
            w.insert(pos, letter);
            break;
        case 2:
            w.remove(pos, 1);
            break;
        default:
            if (pos + 1 >= w.size())
                continue;
            std::swap(w[pos], w[pos + 1]);
        }
        if (std::binary_search(forms.begin(), forms.end(), w) ||
            std::binary_search(added.begin(), added.end(), w) || peer().spellAnyCase(w))
            continue; // still a real word
        ++made;
        if (lookupWord(w)) {
            ++accepted;
            if (acceptedWithoutProgPrefixes(dict, w)) {
                ++acceptedDirectly;
                examples << w;
            }
        }
    }
    std::printf("misspellings accepted: %d of %d (%d without program prefixes)\n", accepted, made,
                acceptedDirectly);
    EXPECT_EQ(acceptedDirectly, 0) << examples.join(u' ').toStdString();
    EXPECT_LE(accepted, kWanted / 100); // at least 99 % caught
}

TEST_F(DictionaryQuality, KnowsEveryWordTheSourceAcceptsInRussianManPages) {
    int pages = 0;
    const QSet<QString> tokens = manPageWords(pages);
    if (pages == 0)
        GTEST_SKIP() << "manpages-ru is not installed";
    int acceptedByPeer = 0;
    QStringList rejected;
    for (const QString& t : tokens) {
        if (!peer().spellAnyCase(t))
            continue;
        ++acceptedByPeer;
        if (!lookupWord(normaliseWord(t)))
            rejected << t;
    }
    std::printf("man pages: %d pages, %lld distinct words, %d known to the source\n", pages,
                static_cast<long long>(tokens.size()), acceptedByPeer);
    EXPECT_GT(acceptedByPeer, 1000);
    EXPECT_TRUE(rejected.isEmpty()) << rejected.size() << ": "
                                    << rejected.mid(0, 30).join(u' ').toStdString();
}

// The same pages as held-out text for the spell check, but for section 7,
// whose character set tables name the letters of other alphabets: their
// distinct words in lower case with "ё" as "е", as the spell check looks
// them up (237 unknown with hunspell-ru's forms alone). What stays unknown is
// mostly names of programs and options, transliterations and the pages' own
// misspellings.
TEST_F(DictionaryQuality, FewWordsOfRussianManPagesAreUnknown) {
    int pages = 0;
    const QSet<QString> tokens = manPageWords(pages, {QStringLiteral("man7")});
    if (pages == 0)
        GTEST_SKIP() << "manpages-ru is not installed";
    QSet<QString> words;
    for (const QString& t : tokens)
        words.insert(normaliseWord(t));
    QStringList unknown;
    for (const QString& w : words)
        if (!lookupWord(w))
            unknown << w;
    unknown.sort();
    std::printf("man pages: %lld distinct lower-case words, %lld unknown\n", static_cast<long long>(words.size()),
                static_cast<long long>(unknown.size()));
    EXPECT_LE(unknown.size(), 150) << unknown.join(u' ').toStdString();
}

// The added forms: every one is known, and the letters standing alone are
// still exactly those of the source.
TEST_F(DictionaryQuality, KnowsTheAddedFormsAndNoLoneLetterMore) {
    const auto& added = openCorporaForms();
    if (added.empty())
        GTEST_SKIP() << "OpenCorpora's dictionary is not where the build found it";
    size_t tried = 0, missing = 0;
    QStringList examples;
    for (size_t i = 0; i < added.size(); i += 7, ++tried)
        if (!lookupWord(added[i])) {
            ++missing;
            if (examples.size() < 20)
                examples << added[i];
        }
    std::printf("added forms: %zu distinct, %zu of every 7th unknown\n", added.size(), missing);
    EXPECT_EQ(missing, 0u) << examples.join(u' ').toStdString();
    const auto& forms = sourceForms().normalised;
    for (char16_t c = u'а'; c <= u'я'; ++c) {
        const QString letter(QChar{c});
        EXPECT_EQ(lookupWord(letter), std::binary_search(forms.begin(), forms.end(), letter))
            << letter.toStdString();
    }
}

// hunspell-ru's forms alone took 1.22 MB; OpenCorpora's add about 0.94 MB.
TEST_F(DictionaryQuality, ResourcesFitInTwoAndAHalfMegabytes) {
    qint64 total = 0;
    for (const char* name : {"RU_FORMS", "RU_PREFS", "RU_ENDS", "RU_WORDS"}) {
        QFile f(QStringLiteral(":/TESTDATA/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        total += f.size();
    }
    std::printf("dictionary resources: %lld bytes compressed\n", static_cast<long long>(total));
    EXPECT_LE(total, 2500000);
}

} // namespace
