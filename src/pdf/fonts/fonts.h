// The PDF font layer's face: fonts with their encodings and widths, ToUnicode CMaps, the mapping of
// shown codes to Unicode with the document's coverage counts, and the built-in tables.
#pragma once

#include "pdf/fonts/cmap.h"
#include "pdf/fonts/code_mapping.h"
#include "pdf/fonts/font.h"
#include "pdf/fonts/font_tables.h"
