#pragma once

#include <cstdint>

class QString;

// The abbreviation under which a control character is shown and measured
// ("NUL", "ESC", "DEL", "CSI"); codes outside the C0 and C1 ranges give their
// value in upper-case hexadecimal, at least two digits ("A0", "1000").
QString controlCharName(uint32_t code);
