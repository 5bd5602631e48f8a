/*
 * Defines two constant syntax records; the literal one sets only Op2IneffectiveEscape, so
 * backslashes stay text.
 */
#include "text/regex/PatternSyntax.h"

const PatternSyntax regexSyntax = {
    0x7FF7D556u, 0x226B3BDAu, 0x83A003DBu, UnicodePosixBrackets | UnicodeWordBoundary, {'\\', 0, 0, 0, 0, 0},
};

const PatternSyntax literalSyntax = {
    0u, 0x00100000u, 0u, 0u, {'\\', 0, 0, 0, 0, 0},
};
