// Writer of a ZIP package made from another one: the members it does not change go out as they
// are stored (their compressed bytes, CRC and sizes copied, never inflated and deflated again),
// the changed and the new ones are deflated through zlib, and the central directory is written
// anew. One disk, no Zip64: a package that would need it is refused, as the reader refuses one.
#pragma once

#include "word/package/zip.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace norvelk::word {

class TZipWriter {
  public:
    // Without Zip64 a directory counts at most 65535 members and every offset and size is 32-bit.
    static constexpr qint64 kMaxMembers = 0xFFFF;
    static constexpr qint64 kMaxOffset = 0xFFFFFFFFLL;

    // The member `index` of `source`, copied as it is stored. False (and the writer failed) when
    // the member cannot be carried as it is (TMyDeZip::rawMember).
    bool copyMember(const TMyDeZip& source, qsizetype index);
    // A member with these contents under this name (as the package spells it, "/" separated),
    // deflated; the time stamp is that of the first member copied, so that a new part does not
    // stand out in a listing.
    bool addMember(QByteArrayView name, QByteArrayView contents);
    // The central directory and its end record; the package is then `bytes()`.
    bool finish();

    const QByteArray& bytes() const { return out_; }
    bool failed() const { return failed_; }

  private:
    bool fail();
    bool room(qint64 more) const;

    QByteArray out_;
    QByteArray directory_;
    qint64 members_ = 0;
    std::uint16_t dosTime_ = 0;
    std::uint16_t dosDate_ = 0x21; // 1980-01-01 until a member is copied
    bool stamped_ = false;
    bool failed_ = false;
};

} // namespace norvelk::word
