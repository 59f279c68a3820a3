/*
 * Builds PDF bytes in memory for the tests. Flate and Ascii85 encode stream data. PdfWriter
 * appends object frames to one buffer and records each object's cross-reference entry in the open
 * section map. finishTable or finishStream writes that section as a classic table or as a binary
 * cross-reference stream, with Prev pointing back to the previous section. It then clears the map,
 * so the next finish covers only later objects. SimpleDocument shows the usual order: reserve the
 * catalog and page tree numbers first so pages can refer to them, put those objects last, then
 * finish.
 */
#include "pdf/syntax/pdf_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace norvelk::pdf::testing {

// compressBound gives the worst-case output length. compress writes a zlib stream and replaces
// size with the real length, so the buffer is shrunk to it afterwards. Any failure throws instead
// of returning partial data.
QByteArray Flate(const QByteArray& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("compress");
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Works in 4-byte groups, and a short last group is padded with zero bytes. A full all-zero group
// becomes a single 'z'. Any other group gives five base-85 digits starting at '!', most
// significant first. A short group of n bytes keeps only n + 1 of them, so one zero byte at the
// end gives "!!". An empty input gives just "~>".
QByteArray Ascii85(const QByteArray& data) {
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        const qsizetype n = std::min<qsizetype>(4, data.size() - i);
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (k < n ? static_cast<uint8_t>(data[i + k]) : 0);
        if (n == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

PdfWriter::PdfWriter(QByteArray header) : out_(std::move(header)) {}

// The offset goes to offsets_ for offsetOf() and to section_ for the next finish, with the
// generation carried in the index field. next_ only ever grows, so putting a reserved lower number
// later leaves Size unchanged. Putting a number twice keeps the later offset.
void PdfWriter::put(int number, const QByteArray& body, int generation) {
    offsets_[number] = out_.size();
    section_[number] = Entry{1, out_.size(), generation};
    out_ +=
        QByteArray::number(number) + ' ' + QByteArray::number(generation) + " obj\n" + body + "\nendobj\n";
    if (number >= next_)
        next_ = number + 1;
}

// A type 2 entry holds the object stream's number in field and the member's position in index.
// Nothing is written and offsets_ is untouched, so offsetOf() on this number throws from
// std::map::at.
void PdfWriter::listCompressed(int number, int stream, int index) {
    section_[number] = Entry{2, stream, index};
    if (number >= next_)
        next_ = number + 1;
}

// The text is appended exactly as given, without an "n g obj" frame, so the listed offset points
// at whatever the text begins with.
int PdfWriter::rawObject(const QByteArray& text) {
    const int number = reserve();
    offsets_[number] = out_.size();
    section_[number] = Entry{1, out_.size(), 0};
    out_ += text;
    return number;
}

// Length counts the data bytes only, not the newline written before "endstream".
QByteArray PdfWriter::stream(const QByteArray& dictEntries, const QByteArray& data) {
    return "<<" + dictEntries + " /Length " + QByteArray::number(data.size()) + ">>\nstream\n" + data +
           "\nendstream";
}

// The header pairs each member's number with its offset from the start of the body, and /First is
// the header's length. For members (5, "1") and (6, "2") the header is "5 0 6 2 \n" and /First is
// 9. The container is put first, as an in-use entry, and the members are then listed as compressed
// in the given order.
void PdfWriter::putObjectStream(int number, const std::vector<std::pair<int, QByteArray>>& members) {
    QByteArray header, body;
    for (const auto& [member, text] : members) {
        header += QByteArray::number(member) + ' ' + QByteArray::number(body.size()) + ' ';
        body += text + '\n';
    }
    header += '\n';
    put(number, stream("/Type /ObjStm /N " + QByteArray::number(qsizetype(members.size())) + " /First " +
                           QByteArray::number(header.size()) + " /Filter /FlateDecode",
                       Flate(header + body)));
    int index = 0;
    for (const auto& [member, text] : members)
        listCompressed(member, number, index++);
}

// Only the section is cleared. offsets_ and next_ carry over, and `at` becomes the next section's
// Prev.
void PdfWriter::closeSection(qint64 at) {
    section_.clear();
    lastSection_ = at;
}

// Numbers that run on form one subsection: a section holding 1, 2, 3 and 7 gives "1 3" then "7 1".
// Each row is a 10-digit offset, a 5-digit generation and "n" with CRLF. A compressed entry
// throws, after earlier rows have already been appended.
qint64 PdfWriter::finishTable(const QByteArray& trailerEntries) {
    const qint64 at = out_.size();
    out_ += "xref\n";
    for (auto it = section_.begin(); it != section_.end();) {
        auto last = it;
        int count = 1;
        // This only finds where the run ends; `it` itself is advanced by the row loop below, count
        // times.
        for (auto next = std::next(it); next != section_.end() && next->first == last->first + 1;
             ++next, ++count)
            last = next;
        out_ += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
        for (int k = 0; k < count; ++k, ++it) {
            if (it->second.type != 1)
                throw std::logic_error("a table cannot list a compressed object");
            out_ += QByteArray::number(it->second.field).rightJustified(10, '0') + ' ' +
                    QByteArray::number(it->second.index).rightJustified(5, '0') + " n\r\n";
        }
    }
    out_ += "trailer\n<< /Size " + QByteArray::number(next_) + ' ' + trailerEntries;
    if (lastSection_ >= 0)
        out_ += " /Prev " + QByteArray::number(lastSection_);
    out_ += " >>\nstartxref\n" + QByteArray::number(at) + "\n%%EOF\n";
    closeSection(at);
    return at;
}

// Passing 0 takes a fresh number.
qint64 PdfWriter::finishStream(const QByteArray& dictEntries, int number) {
    if (number == 0)
        number = reserve();
    const qint64 at = out_.size();
    // The stream lists itself at its own offset before the rows are built, so it covers its own
    // entry.
    section_[number] = Entry{1, at, 0};
    if (number >= next_)
        next_ = number + 1;
    QByteArray index, data;
    // Each row is 7 bytes, as W [1 4 2] says: the type byte, field as 4 big-endian bytes, then
    // index as 2 big-endian bytes. Runs give the Index pairs, so entries 1, 2 and 5 give "[1 2 5
    // 1]".
    for (auto it = section_.begin(); it != section_.end();) {
        int count = 0;
        const int first = it->first;
        for (; it != section_.end() && it->first == first + count; ++it, ++count) {
            const Entry& e = it->second;
            data += char(e.type);
            for (int shift = 24; shift >= 0; shift -= 8)
                data += char((e.field >> shift) & 0xFF);
            data += char((e.index >> 8) & 0xFF);
            data += char(e.index & 0xFF);
        }
        index += QByteArray::number(first) + ' ' + QByteArray::number(count) + ' ';
    }
    // trimmed() drops the space left after the last Index pair. The data is written without a
    // filter.
    QByteArray dict = "/Type /XRef /Size " + QByteArray::number(next_) + " /W [1 4 2] /Index [" +
                      index.trimmed() + "] " + dictEntries;
    if (lastSection_ >= 0)
        dict += " /Prev " + QByteArray::number(lastSection_);
    offsets_[number] = at;
    out_ += QByteArray::number(number) + " 0 obj\n" + stream(dict, data) + "\nendobj\n";
    out_ += "startxref\n" + QByteArray::number(at) + "\n%%EOF\n";
    closeSection(at);
    return at;
}

// Because section_ is a std::map, the table lists entries by number whatever order the objects
// were written in.
QByteArray SimpleDocument(const std::vector<QByteArray>& pageEntries, const QByteArray& pagesEntries,
                          const QByteArray& content) {
    PdfWriter w;
    const int catalog = w.reserve();
    const int pages = w.reserve();
    QByteArray kids;
    for (const QByteArray& entries : pageEntries) {
        // Every page gets its own content stream holding the same content.
        const int contents = w.addStream({}, content);
        kids += QByteArray::number(w.add("<< /Type /Page /Parent " + QByteArray::number(pages) +
                                         " 0 R /Contents " + QByteArray::number(contents) + " 0 R " +
                                         entries + " >>")) +
                " 0 R ";
    }
    w.put(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                     QByteArray::number(qsizetype(pageEntries.size())) + ' ' + pagesEntries + " >>");
    w.put(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    // The Root entry is the only extra trailer entry; Size comes from next_.
    w.finishTable("/Root " + QByteArray::number(catalog) + " 0 R");
    return w.bytes();
}

} // namespace norvelk::pdf::testing
