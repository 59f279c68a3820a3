#pragma once
// The code words of fax coding (ITU-T T.4 and T.6), written as the bit
// strings the recommendations print, first bit sent first. The
// decoder turns them into lookup tables at compile time, refusing any two
// codes of one table where one is a prefix of the other; the tests' encoder
// writes its streams from the same strings.
#include <cstdint>

namespace norvelk::pdf::ccitt {

// Terminating codes: index = run length 0..63.
inline constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",     // 0-7
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",   // 8-15
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",  // 16-23
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010", // 24-31
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", // 32-39
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", // 40-47
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", // 48-55
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100", // 56-63
};

inline constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           // 0-3
    "011",          "0011",         "0010",         "00011",        // 4-7
    "000101",       "000100",       "0000100",      "0000101",      // 8-11
    "0000111",      "00000100",     "00000111",     "000011000",    // 12-15
    "0000010111",   "0000011000",   "0000001000",   "00001100111",  // 16-19
    "00001101000",  "00001101100",  "00000110111",  "00000101000",  // 20-23
    "00000010111",  "00000011000",  "000011001010", "000011001011", // 24-27
    "000011001100", "000011001101", "000001101000", "000001101001", // 28-31
    "000001101010", "000001101011", "000011010010", "000011010011", // 32-35
    "000011010100", "000011010101", "000011010110", "000011010111", // 36-39
    "000001101100", "000001101101", "000011011010", "000011011011", // 40-43
    "000001010100", "000001010101", "000001010110", "000001010111", // 44-47
    "000001100100", "000001100101", "000001010010", "000001010011", // 48-51
    "000000100100", "000000110111", "000000111000", "000000100111", // 52-55
    "000000101000", "000001011000", "000001011001", "000000101011", // 56-59
    "000000101100", "000001011010", "000001100110", "000001100111", // 60-63
};

// Make-up codes of one colour: index i = run length 64 * (i + 1), 64..1728.
inline constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  // 64-384
    "01100100",  "01100101",  "01101000",  "01100111",  "011001100", "011001101", // 448-768
    "011010010", "011010011", "011010100", "011010101", "011010110", "011010111", // 832-1152
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", // 1216-1536
    "010011010", "011000",    "010011011",                                        // 1600-1728
};

inline constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  // 64-256
    "000000110011",  "000000110100",  "000000110101",  "0000001101100", // 320-512
    "0000001101101", "0000001001010", "0000001001011", "0000001001100", // 576-768
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", // 832-1024
    "0000001110101", "0000001110110", "0000001110111", "0000001010010", // 1088-1280
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", // 1344-1536
    "0000001011011", "0000001100100", "0000001100101",                  // 1600-1728
};

// Extended make-up codes, the same for both colours: index i = run length
// 1792 + 64 * i, 1792..2560. A longer run repeats the 2560 code.
inline constexpr const char* kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011", // 1792-2048
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100", // 2112-2368
    "000000011101", "000000011110", "000000011111",                                 // 2432-2560
};

inline constexpr int kMakeUpStep = 64;
inline constexpr int kLargestMakeUp = 2560;

// End of line: eleven zeros and a one, which no other code holds, so that a
// reader can find the next row after damage. Two in a row end a pure
// two-dimensional block (EOFB); six end a one-dimensional or mixed page (RTC).
inline constexpr const char* kEndOfLine = "000000000001";
inline constexpr int kEndOfLineZeros = 11;

// Two-dimensional coding modes.
enum class Mode : uint8_t {
    Pass,       // b2 lies left of a1: a0 moves under b2, the colour stays
    Horizontal, // two runs follow, coded as in one-dimensional rows
    Vertical,   // a1 lies within three pixels of b1
    Extension,  // a switch to uncompressed mode; three more bits follow
};

struct ModeCode {
    const char* bits;
    Mode mode;
    int8_t offset; // a1 - b1, vertical modes only
};

inline constexpr ModeCode kModeCodes[] = {
    {"0001", Mode::Pass, 0},         {"001", Mode::Horizontal, 0},   {"1", Mode::Vertical, 0},
    {"011", Mode::Vertical, 1},      {"000011", Mode::Vertical, 2},  {"0000011", Mode::Vertical, 3},
    {"010", Mode::Vertical, -1},     {"000010", Mode::Vertical, -2}, {"0000010", Mode::Vertical, -3},
    {"0000001", Mode::Extension, 0},
};

} // namespace norvelk::pdf::ccitt
