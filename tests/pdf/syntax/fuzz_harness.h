// What the PDF fuzz targets do with an input, shared with the test that replays every input they
// found (tests/pdf/syntax/regressions/): "load-*" files go through the whole load, "object-*"
// files through the object parser and the lexer.
#pragma once

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace norvelk::pdf::fuzzing {

// The load on the input as a file; true when the outcome is a definite one: a failure, or every
// page set up.
inline bool loadDocument(const uint8_t* data, size_t size) {
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (props.parseFailed)
        return true;
    QByteArray value;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.LookupInherited(doc.page(i), "Resources", value);
        if (doc.pageGeometry(i).UserUnit <= 0)
            return false;
    }
    return true;
}

// A document whose object 4 is the input and object 3 a length; the load never reads them.
inline QByteArray hostDocument(const uint8_t* data, size_t size) {
    QByteArray doc = "%PDF-1.7\n";
    std::map<int, qsizetype> at;
    const auto object = [&](int n, const QByteArray& body) {
        at[n] = doc.size();
        doc += QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    object(3, "5");
    object(4, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const qsizetype xref = doc.size();
    doc += "xref\n0 5\n0000000000 65535 f\r\n";
    for (const auto& [n, offset] : at)
        doc += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    doc += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return doc;
}

// Parse, lookups and decoding of the input as object 4 and as text in a buffer of its own size
// (so that a read past its end is caught), then the lexer's scans and decoders over it. True when
// the host document loaded, as it must whatever object 4 holds.
inline bool parseObject(const uint8_t* data, size_t size) {
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(hostDocument(data, size));
    const bool hostLoaded = !props.parseFailed;

    const auto exercise = [&](TPdfObject& o) {
        QByteArray v;
        for (const char* key : {"Type", "Length", "Filter", "DecodeParms", "Kids", "Count"})
            o.Lookup(key, v);
        int32_t n = 0;
        o.LookupInt("N", n);
        o.GetText();
        o.GetData();
        o.GetDataLength();
    };
    try {
        TPdfObject o(&doc);
        if (o.LoadRef(4, 0, false))
            exercise(o);
    } catch (const NorvelkError&) {
    }
    const std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    std::memcpy(exact.get(), data, size);
    const char* end = exact.get() + size;
    try {
        TPdfObject o(&doc);
        const char* p = exact.get();
        if (o.Parse(p, end, false))
            exercise(o);
    } catch (const NorvelkError&) {
    }

    QByteArray v;
    DictLookup(exact.get(), static_cast<qsizetype>(size), "Type", v);
    const char* p = exact.get();
    QByteArray token;
    while (p < end && ReadToken(p, end, token)) {
        if (token.isEmpty())
            ++p; // a delimiter: step over it
    }
    UnescapeToBuffer(exact.get(), end, v);
    HexToBytes(exact.get(), end);
    uint8_t table[16];
    p = exact.get();
    HexToBytes(p, end, table, sizeof table);
    QString units;
    int count = 0;
    p = exact.get();
    HexToUnits(p, end, units, &count);
    for (const auto skip : {SkipLiteralString, SkipHexString, SkipArray, SkipDictionary, FindEndStream}) {
        p = exact.get();
        if (size)
            skip(p, end);
    }
    return hostLoaded;
}

} // namespace norvelk::pdf::fuzzing
