// Helpers shared by the colour tests.
#pragma once

#include "word/model/colors.h"

#include <ostream>

namespace norvelk::word {

inline ATTR_COLOR rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return ATTR_COLOR{r, g, b, a, COLOR_GIVEN};
}

// Readable failure messages for GoogleTest.
inline void PrintTo(const ATTR_COLOR& c, std::ostream* os) {
    *os << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << " alpha " << int(c.alpha)
        << " state " << int(c.state) << ")";
}
inline void PrintTo(const HLS_COLOR& h, std::ostream* os) {
    *os << "(hue " << h.hue << " lum " << h.luminance << " sat " << h.saturation << ")";
}

} // namespace norvelk::word
