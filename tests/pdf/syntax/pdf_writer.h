// A small PDF writer for the syntax tests, the fuzz seeds and the regression inputs: every
// fixture is made by code, with offsets that the writer computes.
//
// Objects go out in the order they are written. finishTable() or finishStream() closes a
// cross-reference section over the objects written since the last one, with "Prev" to it, so a
// second finish is an incremental update. Objects placed in an object stream are listed as
// compressed entries, which only a cross-reference stream can hold.
#pragma once

#include <QByteArray>

#include <map>
#include <utility>
#include <vector>

namespace norvelk::pdf::testing {

QByteArray Flate(const QByteArray& data);
QByteArray Ascii85(const QByteArray& data); // with the closing "~>"

class PdfWriter {
  public:
    explicit PdfWriter(QByteArray header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

    // The next unused object number.
    int reserve() { return next_++; }
    // Writes "n g obj <body> endobj" at the current end and lists it in the section.
    void put(int number, const QByteArray& body, int generation = 0);
    int add(const QByteArray& body) {
        const int n = reserve();
        put(n, body);
        return n;
    }
    // "<<dict /Length n>> stream ... endstream" with the exact length.
    static QByteArray stream(const QByteArray& dictEntries, const QByteArray& data);
    int addStream(const QByteArray& dictEntries, const QByteArray& data) {
        return add(stream(dictEntries, data));
    }
    // An object stream (Flate) holding the members, which are listed as compressed entries.
    void putObjectStream(int number, const std::vector<std::pair<int, QByteArray>>& members);
    // Lists an object as compressed (index `index` of object stream `stream`) without writing it.
    void listCompressed(int number, int stream, int index);
    void raw(const QByteArray& bytes) { out_ += bytes; }
    // Lists the next number at the current end and writes `text` there as it is (for objects
    // with a damaged frame).
    int rawObject(const QByteArray& text);

    // A cross-reference table and trailer ("Size", "Prev" added) over the section; returns the
    // table's offset.
    qint64 finishTable(const QByteArray& trailerEntries);
    // A cross-reference stream (W [1 4 2]) over the section and itself, as object `number` (a new
    // one when 0); returns its offset.
    qint64 finishStream(const QByteArray& dictEntries, int number = 0);

    const QByteArray& bytes() const { return out_; }
    qint64 offsetOf(int number) const { return offsets_.at(number); }
    int size() const { return next_; }

  private:
    struct Entry {
        int type = 1;     // 1 in use, 2 compressed
        qint64 field = 0; // offset, or the object stream's number
        int index = 0;    // generation, or the index in the object stream
    };
    void closeSection(qint64 at);

    QByteArray out_;
    std::map<int, Entry> section_;
    std::map<int, qint64> offsets_;
    int next_ = 1;
    qint64 lastSection_ = -1;
};

// A document with one page tree node over the given page dictionaries' extra entries, each page
// with one content stream, and a classic table. Entries of the Pages node are extra too.
QByteArray SimpleDocument(const std::vector<QByteArray>& pageEntries, const QByteArray& pagesEntries = {},
                          const QByteArray& content = "BT ET");

} // namespace norvelk::pdf::testing
