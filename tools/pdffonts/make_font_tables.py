#!/usr/bin/env python3
"""Writes the built-in tables of the PDF font layer as one C++ source file.

    make_font_tables.py --latin latin_charset.txt --macexpert macexpert.txt \
                        --afm-dir /usr/share/fonts/type1/urw-base35 --output font_tables_data.cpp

Three tables come out, laid out as src/pdf/fonts/font_tables_data.h describes:
- the Adobe Glyph List (glyph name to Unicode), taken from fontTools (Debian's
  python3-fonttools), which carries the full list of about 4,300 names and not
  only the 586 names of the list for new fonts;
- the five simple encodings (code to glyph name), from the two committed tables
  beside this script and the notes of the PDF standard's character-set table;
- the widths of the fourteen standard fonts, by code in each font's own
  encoding and by glyph name, from the AFM files of the metric-compatible URW
  base-35 fonts (Debian's fonts-urw-base35).

Every input is checked; any surprise ends the build with a message instead of
a table that is silently wrong.
"""

import argparse
import os
import sys

try:
    from fontTools.agl import LEGACY_AGL2UV
except ImportError:
    sys.exit("make_font_tables.py: fontTools is missing (Debian package python3-fonttools)")

# The full glyph list has 4,281 names; the list for new fonts, which fontTools
# also carries, has 586. Anything near the smaller figure means the wrong list.
MIN_GLYPH_LIST_NAMES = 4000
# The longest result in the glyph list is four UTF-16 units (rehyehaleflamarabic);
# the look-up keeps one table per result length up to this.
MAX_RESULT_UNITS = 4
# Names are stored behind a one-byte length.
MAX_NAME_BYTES = 255

ENCODINGS = ["StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding", "PDFDocEncoding",
             "MacExpertEncoding"]
STANDARD, MACROMAN, WINANSI, PDFDOC, MACEXPERT = range(5)

# The fourteen standard fonts in the order the font loader indexes them, with the URW
# face whose metrics they take and the encoding scheme that face's AFM must declare.
STANDARD_FONTS = [
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Symbol", "StandardSymbolsPS"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("ZapfDingbats", "D050000L"),
]
SYMBOLIC_FONTS = {"Symbol", "ZapfDingbats"}
# Glyphs a URW face encodes where the published metrics of the font it stands in
# for leave them unencoded: StandardSymbolsPS puts the Apple logo at code 128,
# which Symbol's built-in encoding does not have.
NOT_ENCODED = {"Symbol": {"apple"}}

# Width slots that mean "no width" to the font loader; code 0 holds the first.
NO_WIDTH = 0xFFFF
NO_WIDTH_ALT = 0xFFFE


def fail(message):
    sys.exit("make_font_tables.py: " + message)


def utf16_units(code_points):
    units = []
    for cp in code_points:
        if cp < 0x10000:
            units.append(cp)
        else:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
    return units


def read_rows(path, columns):
    """Rows of a committed table: a name and `columns` octal codes or "-"."""
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != columns + 1:
                fail(f"{path}:{number}: expected a name and {columns} codes")
            codes = []
            for field in fields[1:]:
                if field == "-":
                    codes.append(None)
                    continue
                try:
                    code = int(field, 8)
                except ValueError:
                    fail(f"{path}:{number}: {field!r} is not an octal code")
                if not 0 <= code <= 255:
                    fail(f"{path}:{number}: code {field} is outside one byte")
                codes.append(code)
            rows.append((fields[0], codes))
    return rows


def build_encodings(latin_path, macexpert_path):
    tables = [[None] * 256 for _ in ENCODINGS]

    def put(encoding, code, name, origin):
        if tables[encoding][code] is not None:
            fail(f"{origin}: {ENCODINGS[encoding]} code {code:03o} is given to both "
                 f"{tables[encoding][code]} and {name}")
        tables[encoding][code] = name

    for name, codes in read_rows(latin_path, 4):
        for encoding, code in zip((STANDARD, MACROMAN, WINANSI, PDFDOC), codes):
            if code is not None:
                put(encoding, code, name, latin_path)
    for name, (code,) in read_rows(macexpert_path, 1):
        put(MACEXPERT, code, name, macexpert_path)

    # Notes to the character-set table. The no-break space is the space glyph in
    # MacRoman (312) and WinAnsi (240); the soft hyphen is the hyphen glyph in
    # WinAnsi (255).
    put(MACROMAN, 0o312, "space", "note: no-break space")
    put(WINANSI, 0o240, "space", "note: no-break space")
    put(WINANSI, 0o255, "hyphen", "note: soft hyphen")
    # In WinAnsi every unused code above 040 shows the bullet (files written on
    # Windows put code 0x95 and also 0x81, 0x8D ... where the code page has no character).
    for code in range(0o41, 256):
        if tables[WINANSI][code] is None:
            tables[WINANSI][code] = "bullet"
    return tables


def build_glyph_list():
    if len(LEGACY_AGL2UV) < MIN_GLYPH_LIST_NAMES:
        fail(f"fontTools holds {len(LEGACY_AGL2UV)} glyph names, not the full glyph list")
    groups = [[] for _ in range(MAX_RESULT_UNITS)]
    for name, code_points in LEGACY_AGL2UV.items():
        if not name.isascii() or not 0 < len(name) <= MAX_NAME_BYTES:
            fail(f"glyph name {name!r} cannot be stored")
        units = utf16_units(code_points)
        if not 0 < len(units) <= MAX_RESULT_UNITS:
            fail(f"glyph {name} maps to {len(units)} UTF-16 units")
        groups[len(units) - 1].append((name, units))
    for group in groups:
        # Byte order, which is what the look-up's comparison of 8-bit names uses.
        group.sort(key=lambda entry: entry[0].encode("ascii"))
    return groups


def read_afm(path):
    """The encoding scheme and the (code, width, name) of every glyph, code -1 when unencoded."""
    scheme = None
    glyphs = []
    in_metrics = False
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if line.startswith("EncodingScheme "):
                scheme = line.split(None, 1)[1]
            elif line.startswith("StartCharMetrics"):
                in_metrics = True
            elif line.startswith("EndCharMetrics"):
                in_metrics = False
            elif in_metrics and line.startswith("C "):
                fields = {}
                for part in line.split(";"):
                    words = part.split()
                    if words:
                        fields[words[0]] = words[1:]
                try:
                    code = int(fields["C"][0])
                    width = float(fields["WX"][0])
                    name = fields["N"][0]
                except (KeyError, IndexError, ValueError):
                    fail(f"{path}:{number}: a metrics line without C, WX and N")
                if code > 255 or code < -1:
                    fail(f"{path}:{number}: code {code} is outside one byte")
                glyphs.append((code, width, name))
    if scheme is None:
        fail(f"{path}: no EncodingScheme")
    return scheme, glyphs


def round_width(path, name, width):
    rounded = int(width + 0.5) if width >= 0 else -1
    if not 0 <= rounded < NO_WIDTH_ALT:
        fail(f"{path}: width {width} of {name} does not fit the table")
    return rounded


def build_widths(afm_dir, standard_encoding):
    """For each standard font: its name, its 256 widths by code and its widths by glyph name."""
    fonts = []
    for pdf_name, face in STANDARD_FONTS:
        path = os.path.join(afm_dir, face + ".afm")
        scheme, glyphs = read_afm(path)
        symbolic = pdf_name in SYMBOLIC_FONTS
        expected = "FontSpecific" if symbolic else "AdobeStandardEncoding"
        if scheme != expected:
            fail(f"{path}: encoding scheme {scheme}, expected {expected}")
        widths = [0] * 256
        widths[0] = NO_WIDTH
        by_name = {}
        seen = set()
        for code, width, name in glyphs:
            if name != ".notdef":
                if name in by_name:
                    fail(f"{path}: glyph {name} appears twice")
                if not name.isascii() or not 0 < len(name) <= MAX_NAME_BYTES:
                    fail(f"{path}: glyph name {name!r} cannot be stored")
                by_name[name] = round_width(path, name, width)
            if code < 0:
                continue
            if code in seen:
                fail(f"{path}: code {code} appears twice")
            seen.add(code)
            if code == 0 or name in NOT_ENCODED.get(pdf_name, ()):
                continue
            if not symbolic and standard_encoding[code] != name:
                fail(f"{path}: code {code:03o} is {name}, StandardEncoding says "
                     f"{standard_encoding[code]}")
            widths[code] = round_width(path, name, width)
        if not symbolic:
            missing = [c for c in range(1, 256) if standard_encoding[c] and c not in seen]
            if missing:
                fail(f"{path}: no metrics for StandardEncoding codes {missing}")
        fonts.append((pdf_name, widths, by_name))
    return fonts


class NamePool:
    """Glyph names, each behind its length byte; offset 0 is the empty name."""

    def __init__(self):
        self.data = [b""]
        self.size = 1
        self.offsets = {"": 0}

    def add(self, name):
        if name not in self.offsets:
            self.offsets[name] = self.size
            self.data.append(name.encode("ascii"))
            self.size += 1 + len(name)
        return self.offsets[name]


def c_units(units):
    return ", ".join(f"0x{u:04X}" for u in units)


def write_source(path, groups, encodings, fonts, inputs):
    pool = NamePool()
    for group in groups:
        for name, _ in group:
            pool.add(name)
    for _, _, by_name in fonts:
        for name in sorted(by_name):
            pool.add(name)
    for table in encodings:
        for name in table:
            if name is not None and name not in LEGACY_AGL2UV:
                fail(f"encoding glyph {name} is not in the glyph list")

    out = []
    w = out.append
    w("// Generated by tools/pdffonts/make_font_tables.py; do not edit. Inputs:")
    for item in inputs:
        w(f"//   {item}")
    w('#include "pdf/fonts/font_tables_data.h"')
    w("")
    w("namespace norvelk::pdf::font_data {")
    w("")
    w("const char kGlyphNamePool[] =")
    w('    "\\x00"')
    for name in pool.data[1:]:
        w(f'    "\\x{len(name):02x}" "{name.decode("ascii")}"')
    w("    ;")
    w(f"static_assert(sizeof(kGlyphNamePool) == {pool.size} + 1); // and the literal's closing NUL")
    w("")
    for length, group in enumerate(groups, 1):
        w(f"static constexpr GLYPH_ENTRY<{length}> kGlyphs{length}Data[] = {{")
        for name, units in group:
            w(f"    {{{pool.offsets[name]}, {{{c_units(units)}}}}},  // {name}")
        w("};")
        w(f"const std::span<const GLYPH_ENTRY<{length}>> kGlyphs{length} = kGlyphs{length}Data;")
        w("")
    w("const uint32_t kEncodingGlyphs[kEncodingCount][256] = {")
    for encoding, table in zip(ENCODINGS, encodings):
        w(f"    {{  // {encoding}")
        for row in range(0, 256, 8):
            cells = [str(pool.offsets[n]) if n else "0" for n in table[row:row + 8]]
            w("        " + ", ".join(cells) + ",")
        w("    },")
    w("};")
    w("")
    w("const std::string_view kStandardFontNames[kStandardFontCount] = {")
    for pdf_name, _, _ in fonts:
        w(f'    "{pdf_name}",')
    w("};")
    w("")
    w("const uint16_t kStandardFontWidths[kStandardFontCount][256] = {")
    for pdf_name, widths, _ in fonts:
        w(f"    {{  // {pdf_name}")
        for row in range(0, 256, 16):
            w("        " + ", ".join(str(v) for v in widths[row:row + 16]) + ",")
        w("    },")
    w("};")
    w("")
    for index, (pdf_name, _, by_name) in enumerate(fonts):
        w(f"static constexpr NAMED_WIDTH kGlyphWidths{index}[] = {{  // {pdf_name}")
        names = sorted(by_name, key=lambda n: n.encode("ascii"))
        for row in range(0, len(names), 6):
            w("    " + " ".join(f"{{{pool.offsets[n]}, {by_name[n]}}}," for n in names[row:row + 6]))
        w("};")
    w("const std::span<const NAMED_WIDTH> kStandardFontGlyphWidths[kStandardFontCount] = {")
    for index in range(len(fonts)):
        w(f"    kGlyphWidths{index},")
    w("};")
    w("")
    w("} // namespace norvelk::pdf::font_data")

    text = "\n".join(out) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--latin", required=True)
    parser.add_argument("--macexpert", required=True)
    parser.add_argument("--afm-dir", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    encodings = build_encodings(args.latin, args.macexpert)
    groups = build_glyph_list()
    fonts = build_widths(args.afm_dir, encodings[STANDARD])
    import fontTools
    inputs = [f"fontTools {fontTools.version} (the Adobe Glyph List)",
              os.path.basename(args.latin), os.path.basename(args.macexpert),
              f"the AFM files in {args.afm_dir}"]
    write_source(args.output, groups, encodings, fonts, inputs)


if __name__ == "__main__":
    main()
