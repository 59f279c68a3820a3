#pragma once
// Reading OpenCorpora's morphological dictionary as the npm package "az"
// ships it: the word forms in a DAWG (dawgdic's double-array with a guide for
// key completion), the inflection paradigms and their suffixes. Only the words
// are read: every lexeme comes out as the list of its forms, without its
// grammatical tags and without the prediction of unknown words.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dictbuild {

// A dawgdic dictionary with its guide, both read from one file: a uint32
// unit count and the units, then a uint32 guide size and its (child label,
// sibling label) byte pairs, all little-endian.
class Dawg {
  public:
    bool load(const QByteArray& file, QString& error);
    // The node reached from the root by `key`, or -1.
    int64_t follow(std::string_view key, int64_t index = 0) const;
    // Every key below `index` (the root: every key), in byte order; `f` gets
    // the key without the part that led to `index`. False when the guide leads
    // to a transition the units do not have (a damaged file).
    bool forEachKey(const std::function<void(std::string_view)>& f, int64_t index = 0) const;
    size_t unitCount() const { return units_.size(); }

  private:
    bool hasValue(uint32_t index) const { return (units_[index] >> 8 & 1) != 0; }
    int64_t step(uint32_t index, unsigned char label) const;

    std::vector<uint32_t> units_;
    std::vector<unsigned char> guide_; // two bytes per unit
};

// A words.dawg key: the form in Windows-1251, the separator byte 1, then the
// paradigm and the form's place in it, each as two bytes: (n >> 7) << 1 | 1,
// then (n & 127) << 1 | 1.
struct DawgWord {
    std::string_view form;
    int paradigm = -1;
    int formIndex = -1;
};
// False when the key has no separator or no four bytes after it.
bool splitWordKey(std::string_view key, DawgWord& out);

// A paradigm of n forms: per form its suffix, its tag (not read) and its
// prefix, as three runs of n ids.
struct Paradigm {
    std::vector<uint16_t> ids;
    size_t formCount() const { return ids.size() / 3; }
    uint16_t suffix(size_t form) const { return ids[form]; }
    uint16_t prefix(size_t form) const { return ids[2 * formCount() + form]; }
};
// paradigms.array: a uint16 count, then per paradigm a uint16 length and that
// many uint16 ids, little-endian.
bool readParadigms(const QByteArray& file, std::vector<Paradigm>& out, QString& error);
// suffixes.json: one array of strings.
bool readSuffixes(const QByteArray& file, QStringList& out, QString& error);

// The lexemes of the dictionary in `dir` (words.dawg, paradigms.array,
// suffixes.json): each as its forms in the dictionary's own spelling (lower
// case, with "ё"), in paradigm order; a lexeme is a paradigm with a stem.
bool loadOpenCorpora(const QString& dir, std::vector<QStringList>& lexemes, QString& error);

} // namespace dictbuild
