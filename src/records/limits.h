#pragma once
// Measurement limits shared by the readers and the remark texts. They are the
// institution's formatting rules, fixed in the program.

namespace norvelk::limits {

constexpr int minCharSizePt = 8;    // smaller characters are reported
constexpr int maxCharSizePt = 18;   // larger characters are reported
constexpr int whiteLimit = 245;     // a background component below it is not white (0..255)
constexpr int blackLimit = 40;      // a text colour component above it is not black (0..255)
constexpr int wideScaleRemarkThreshold = 10;
constexpr int colouredCharsThreshold = 10;
constexpr int shadedCharsThreshold = 10;
constexpr int colouredTableCharsThreshold = 10;
constexpr int shadedTableCharsThreshold = 10;
// The text area of an A4 page with the required margins; swapped on landscape pages.
constexpr int maxObjectWidthMm = 172;
constexpr int maxObjectHeightMm = 259;

// The largest document file a run reads, DOCX or PDF. A 300-page thesis full of scanned figures
// stays under 100 MiB, so five times that is no real work; the PDF reader holds its files to the
// same 512 MiB. The run compares the size before reading a byte, so that a 3 GB file of zeros is
// refused at once instead of being read into memory first.
constexpr long long maxDocumentFileBytes = 512LL << 20;

} // namespace norvelk::limits
