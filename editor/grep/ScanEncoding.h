#pragma once

#include <cstdint>

class QTextCodec;

// How the file being scanned is written, as detected when it was prepared.
struct ScanEncoding {
    QTextCodec* codec = nullptr;
    // UTF-16 or UTF-32: result text is converted to UTF-8, replacement
    // templates are expanded in UTF-8 and converted back.
    bool transcode = false;
    bool bigEndian = false;
    // Bytes per code unit: 1, 2 (UTF-16) or 4 (UTF-32).
    int unitSize = 1;
    // Where the first line begins: after the byte-order mark.
    int64_t textStart = 0;
};
