#include "affix.h"

#include <QFile>
#include <QStringList>

#include <cstring>

namespace dictbuild {

namespace {

bool endsWithAny(const QString& w, std::initializer_list<const char16_t*> tails) {
    for (const char16_t* t : tails)
        if (w.endsWith(QString::fromUtf16(t)))
            return true;
    return false;
}

bool hasAny(const QString& flags, const char* set) {
    for (const char* p = set; *p; ++p)
        if (flags.contains(QLatin1Char(*p)))
            return true;
    return false;
}

// Word classes, chosen so that the fixed program prefixes ("не", "полу",
// "пол", "наи", "по") combine with what they really combine with:
//   class 0  words without inflection and abbreviations (no flags, or written
//            in capitals);
//   class 1  common nouns: the noun paradigms F, H, I, J, K, N, O, and E/G on
//            a word that is not an adjective;
//   class 2  subclass 1: adjectives, full (A, and G on an adjective) and short
//            (S, X), and the adverbs in -о/-е/-и (Z);
//            subclass 2: comparatives (E on an adjective: -ей, -ее);
//            subclass 4: superlatives (adjectives in -ейший/-айший);
//   class 3  subclass 1: verb forms and gerunds (B, D, L, M, P, Q, R, T, U,
//            V, W, Y);
//            subclass 3: participles, which the source lists as adjectives
//            (A, S, X on words in -щий, -вший, -емый, -имый, -омый, -анный,
//            -янный, -енный and their reflexive forms);
//   class 4  proper names (entries with a capital first letter).
constexpr const char* kNounFlags = "FHIJKNO";
constexpr const char* kVerbFlags = "BDLMPQRTUVWY";
constexpr const char* kAdjectiveFlags = "ASXZ";

enum class Kind { Abbreviation, Proper, Common };

Kind kindOf(const QString& w) {
    int capitals = 0;
    for (QChar c : w)
        capitals += c.isUpper() ? 1 : 0;
    if (capitals > 1 || (capitals == 1 && w.size() == 1))
        return Kind::Abbreviation;
    return capitals == 1 && w[0].isUpper() ? Kind::Proper : Kind::Common;
}

bool isAdjectiveWord(const QString& w) {
    return endsWithAny(w, {u"ый", u"ий", u"ой", u"ийся", u"ыйся"});
}

bool isParticipleWord(const QString& w) {
    return endsWithAny(w, {u"щий", u"щийся", u"вший", u"вшийся", u"емый", u"имый", u"омый", u"анный",
                           u"янный", u"енный", u"ённый"});
}

bool isVerbWord(const QString& w) {
    return endsWithAny(w, {u"ть", u"ться", u"ти", u"тись", u"чь", u"чься"});
}

// (class, subclass) of an adjective's full or short form.
std::pair<int, int> adjectiveClass(const QString& w) {
    if (isParticipleWord(w))
        return {3, 3};
    if (endsWithAny(w, {u"ейший", u"айший"}))
        return {2, 4};
    return {2, 1};
}

std::pair<int, int> ruleClass(const QString& w, QChar flag) {
    const char f = flag.toLatin1();
    if (std::strchr(kVerbFlags, f))
        return {3, 1};
    if (std::strchr(kNounFlags, f))
        return {1, 0};
    if (f == 'E')
        return isAdjectiveWord(w) ? std::pair{2, 2} : std::pair{1, 0};
    if (f == 'G')
        return isAdjectiveWord(w) ? adjectiveClass(w) : std::pair{1, 0};
    if (f == 'Z')
        return {2, 1};
    return adjectiveClass(w); // A, S, X
}

std::pair<int, int> baseClass(const Entry& e) {
    if (e.flags.isEmpty())
        return {0, 0};
    if (hasAny(e.flags, kVerbFlags) && (isVerbWord(e.word) || !hasAny(e.flags, "ASXZEG")))
        return {3, 1};
    if (e.flags.contains(QLatin1Char('A')))
        return adjectiveClass(e.word);
    if (hasAny(e.flags, kNounFlags) || e.flags.contains(QLatin1Char('E')) ||
        e.flags.contains(QLatin1Char('G')))
        return isAdjectiveWord(e.word) ? adjectiveClass(e.word) : std::pair{1, 0};
    if (hasAny(e.flags, kAdjectiveFlags))
        return {2, 1};
    return {0, 0};
}

bool parseCondition(const QString& text, std::vector<SuffixRule::Cond>& out) {
    out.clear();
    if (text == QLatin1String("."))
        return true;
    for (qsizetype i = 0; i < text.size();) {
        SuffixRule::Cond c;
        if (text[i] == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            QString set = text.mid(i + 1, close - i - 1);
            if (set.startsWith(QLatin1Char('^'))) {
                c.negated = true;
                set.remove(0, 1);
            }
            c.chars = set;
            i = close + 1;
        } else if (text[i] == QLatin1Char('.')) {
            c.any = true;
            ++i;
        } else {
            c.chars = text[i];
            ++i;
        }
        out.push_back(c);
    }
    return true;
}

} // namespace

bool SuffixRule::appliesTo(const QString& word) const {
    // The stem left after stripping must not be empty, and the condition
    // reads the end of the entry word.
    if (word.size() <= strip.size() || !word.endsWith(strip))
        return false;
    if (static_cast<size_t>(word.size()) < cond.size())
        return false;
    const qsizetype start = word.size() - static_cast<qsizetype>(cond.size());
    for (size_t i = 0; i < cond.size(); ++i) {
        const QChar ch = word[start + static_cast<qsizetype>(i)];
        const Cond& c = cond[i];
        if (c.any)
            continue;
        if (c.chars.contains(ch) == c.negated)
            return false;
    }
    return true;
}

bool AffixRules::load(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList p = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (p.size() < 5 || (p[0] != QLatin1String("SFX") && p[0] != QLatin1String("PFX")))
            continue;
        if (p[0] == QLatin1String("PFX")) {
            error = QStringLiteral("prefix rules are not supported");
            return false;
        }
        SuffixRule r;
        r.strip = p[2] == QLatin1String("0") ? QString() : p[2];
        r.add = p[3] == QLatin1String("0") ? QString() : p[3];
        if (r.add.contains(QLatin1Char('/'))) {
            error = QStringLiteral("continuation flags are not supported: ") + line;
            return false;
        }
        if (!parseCondition(p[4], r.cond)) {
            error = QStringLiteral("bad condition: ") + line;
            return false;
        }
        rules_[p[1][0]].push_back(r);
    }
    if (rules_.empty()) {
        error = QStringLiteral("no suffix rules in ") + path;
        return false;
    }
    return true;
}

void AffixRules::expand(const Entry& entry, std::vector<Form>& out) const {
    const Kind kind = kindOf(entry.word);
    auto classify = [&](std::pair<int, int> c) -> std::pair<int, int> {
        if (kind == Kind::Abbreviation)
            return {0, 0};
        if (kind == Kind::Proper)
            return {4, 0};
        return c;
    };
    const auto base = classify(baseClass(entry));
    out.push_back({entry.word, base.first, base.second});
    for (QChar flag : entry.flags) {
        auto it = rules_.find(flag);
        if (it == rules_.end())
            continue;
        const auto cls = classify(ruleClass(entry.word, flag));
        for (const SuffixRule& r : it->second)
            if (r.appliesTo(entry.word))
                out.push_back(
                    {entry.word.left(entry.word.size() - r.strip.size()) + r.add, cls.first, cls.second});
    }
}

bool loadDic(const QString& path, std::vector<Entry>& entries, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    entries.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 holds the entry count
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        Entry e;
        e.word = slash < 0 ? line : line.left(slash);
        if (slash >= 0)
            e.flags = line.mid(slash + 1).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\t'), 0, 0);
        entries.push_back(e);
    }
    if (entries.empty()) {
        error = QStringLiteral("no entries in ") + path;
        return false;
    }
    return true;
}

U16 normalise(const QString& word) {
    U16 out;
    out.reserve(static_cast<size_t>(word.size()));
    for (QChar qc : word) {
        char16_t c = qc.unicode();
        if (c >= u'А' && c <= u'Я')
            c = static_cast<char16_t>(c + 0x20);
        else if (c == u'ё' || c == u'Ё')
            c = u'е';
        if (c < u'а' || c > u'я')
            return {};
        out += c;
    }
    return out;
}

} // namespace dictbuild
