#pragma once

#include <cstdint>

class QString;

// The abbreviation under which a control character is shown and measured
// ("NUL", "ESC", "DEL", "CSI"); codes outside the C0 and C1 ranges give their
// value in upper-case hexadecimal, at least two digits ("A0", "1000").
QString controlCharName(uint32_t code);

// The name under which a byte that begins no character of the text's encoding
// is shown: its value in two upper-case hexadecimal digits ("C3"), as codes
// outside the control ranges are named.
QString undecodableByteName(uint8_t byte);
