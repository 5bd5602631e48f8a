#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct ScanEncoding;

// One result line being built: the line's bytes as the file holds them, and
// where style markers and replacement texts go into it. A match line is kept
// open until no later match can fall on it, so that every match of the line
// is marked; render then writes it out in UTF-8.
class ResultLineBuilder {
public:
    // The style of a marked run: found text, text a replacement removes, the
    // replacement.
    enum Style : char { Found = '1', Removed = '2', Inserted = '3' };

    bool isOpen() const { return index_ >= 0; }
    int64_t index() const { return index_; }
    int64_t start() const { return start_; }
    int64_t end() const { return end_; }

    // Takes line index's bytes [start, end); cut tells that the line went on
    // past end.
    void open(int64_t index, int64_t start, const QByteArray& bytes, bool cut);
    void close() { index_ = -1; }

    // Marks the part of [matchStart, matchEnd) that lies on the line; a
    // replacement follows the match on the line where the match ends.
    void addMatch(int64_t matchStart, int64_t matchEnd, const QByteArray* replacement);

    // The line as result text: prefix, number (index + 1), separator, the
    // text in UTF-8 with the file's own bytes escaped so they can never pass
    // for a marker, and "...\n" after a cut line.
    QByteArray render(const ScanEncoding& encoding, const char* separator) const;

    // The same for a line that holds no match.
    static QByteArray renderPlain(int64_t index, const QByteArray& bytes, bool cut, const ScanEncoding& encoding,
                                  const char* separator);

private:
    struct Insert {
        int64_t offset;
        char style;
        QByteArray replacement; // only for Inserted
    };

    static QByteArray renderWith(int64_t index, const QByteArray& bytes, bool cut, const std::vector<Insert>& inserts,
                                 const ScanEncoding& encoding, const char* separator);

    int64_t index_ = -1;
    int64_t start_ = 0;
    int64_t end_ = 0;
    bool cut_ = false;
    QByteArray bytes_;
    std::vector<Insert> inserts_;
};
