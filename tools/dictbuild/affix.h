#pragma once
// Reading a hunspell dictionary (.dic entries, .aff suffix rules) and
// expanding each entry into all of its word forms with a word class.
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace dictbuild {

using U16 = std::u16string;

struct Entry {
    QString word;
    QString flags;
};

struct Form {
    QString word;
    int cls = 0;
    int sub = 0;
};

struct SuffixRule {
    QString strip;
    QString add;
    // One element per condition position: the set of characters, or any
    // character for an empty set without negation.
    struct Cond {
        QString chars;
        bool negated = false;
        bool any = false;
    };
    std::vector<Cond> cond;

    bool appliesTo(const QString& word) const;
};

class AffixRules {
  public:
    bool load(const QString& path, QString& error);
    // The entry itself and every form its suffix flags produce, each with the
    // word class the program prefixes rely on.
    void expand(const Entry& entry, std::vector<Form>& out) const;

  private:
    std::map<QChar, std::vector<SuffixRule>> rules_;
};

bool loadDic(const QString& path, std::vector<Entry>& entries, QString& error);

// Lower case, "ё" as "е"; empty if the word has a character outside а..я.
U16 normalise(const QString& word);

} // namespace dictbuild
