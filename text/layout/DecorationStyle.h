#pragma once

#include <cstdint>

// How a style's decoration is drawn; the byte a TextStyle keeps. The colour
// scheme file names them by the keywords in the comments.
enum DecorationStyle : uint8_t {
    DecorationNull = 0,                 // "null": no decoration
    DecorationHidden = 1,               // "hidden"
    DecorationSolidLine = 2,            // "solidLine"
    DecorationDoubleLine = 3,           // "doubleLine"
    DecorationThickLine = 4,            // "thickLine"
    DecorationHotspot = 5,              // "hotspot"
    DecorationDotLine = 6,              // "dotLine"
    DecorationDashLine = 7,             // "dashLine"
    DecorationDashDotLine = 8,          // "dashDotLine"
    DecorationDashDotDotLine = 9,       // "dashDotDotLine"
    DecorationStrikeLine = 10,          // "strikeLine"
    DecorationWavyLine = 11,            // "wavyLine"
    DecorationBackground = 12,          // "background"
    DecorationLineBackground = 13,      // "lineBackground"
    DecorationLineEndingBackground = 14,// "lineEndingBackground"
    DecorationBox = 15,                 // "box"; this and all above are boxes
    DecorationRoundBox = 16,            // "roundBox"
    DecorationDashedBox = 17,           // "dashedBox"
    DecorationDottedBox = 18,           // "dottedBox"
};
