#pragma once

#include "text/layout/LineLayoutHost.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Document;
class QChar;
class TextStyle;
class Uint8RunStyles;

// The short-lived context through which rows are measured and painted: made for
// one job (a wrap pass, one x conversion, one painting of the text area), it
// walks a row a character or a run at a time and after each step knows the
// character measured (code, text), its segment and that segment's style.
//
// Text is read through a window that points straight into the document's
// storage where it is contiguous and is copied only where it is split. Lexer
// style runs, terminal attribute runs, bracket highlights and the hot spot are
// merged once per window into one store of segment bytes (kind in bits 0-5, a
// rolling counter in bits 6-7 that keeps neighbouring runs apart).
//
// Nothing invalidates the caches from outside: never keep one across edits.
// GUI thread only; the host and its document must outlive it.
class LineLayout {
public:
    enum Kind : uint8_t {
        KindText = 0,
        KindAttributed = 1,
        KindControl = 2,
        KindFoldText = 3,
        KindBracket = 4,
        KindHotSpot = 5,
        KindNothing = 6,
    };

    // A window reaches at most this far beyond the position being measured.
    static constexpr int64_t WindowReach = 100000;

    LineLayout(const LineLayoutHost& host, bool fillNames);
    ~LineLayout();
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    // ---- Window and segments --------------------------------------------------
    void prepare(int64_t from, int64_t to);
    void ensureTextWindow(int64_t from, int64_t to);
    void buildSegments(int64_t from, int64_t to);
    // The byte at p, which must lie in the window.
    char byteAt(int64_t p) const { return textPointer_[p - windowStart_]; }
    const char* windowBytes(int64_t p) const { return textPointer_ + (p - windowStart_); }
    // The segment byte at p, which must lie in the built range.
    uint8_t segmentAt(int64_t p) const;
    void selectRun(int64_t runStart, int64_t runEnd, uint8_t segmentByte, int64_t position = -1);
    void ensureRunAt(int64_t position);
    TextStyle* styleForKind(uint8_t kind) const;
    QString representation() const;
    uint32_t hiddenKindAt(int64_t position);
    void markRange(int64_t from, int64_t to, uint8_t value);

    // ---- Measuring ------------------------------------------------------------
    // Measures the one character (or hidden region) at position, not beyond
    // end; answers x plus its width and sets next.
    double advance(int64_t position, int64_t end, double x);
    // x after every character of [from, to); next ends at to (or the text's end).
    double measureRange(int64_t from, int64_t to, double x);
    double measureString(const QString& text, double x);
    double charWidth(uint32_t codePoint, double x);
    double bytesWidth(const char* bytes, int64_t count, double x);
    double utf16Width(const QChar* units, int64_t count, double x);
    double controlCharWidth(uint32_t code);
    // A byte that begins no character, shown as its value in a control box.
    double undecodableByteWidth(uint8_t byte);
    double foldTextWidth(int32_t languageSlot, int32_t ruleIndex);

    // ---- Read after each step -------------------------------------------------
    const LineLayoutHost& host() const { return host_; }
    // How many tabs this layout has measured: whether a stretch held one.
    int64_t tabsMeasured() const { return tabsMeasured_; }
    Document* document() const { return document_; }
    double spaceWidth() const { return spaceWidth_; }
    // The distance between tab stops: tab size × space width, not rounded, so
    // that in a fixed-pitch font every stop falls on a character column.
    double tabWidth() const { return tabWidth_; }
    int32_t tabSize() const { return tabSize_; }
    bool fillNames() const { return fillNames_; }
    int32_t code() const { return code_; }
    const QString& text() const { return text_; }
    int64_t next() const { return next_; }
    TextStyle* style() const { return style_; }
    uint8_t kind() const { return kind_; }
    double fixedWidth() const { return fixedWidth_; }
    // Whether characters take whole cells of a grid (LineLayoutHost::gridColumns).
    bool onGrid() const { return gridColumns_ != nullptr; }
    int64_t runStart() const { return runStart_; }
    int64_t runEnd() const { return runEnd_; }
    uint8_t runKind() const { return runKind_; }
    int64_t windowStart() const { return windowStart_; }
    int64_t windowEnd() const { return windowEnd_; }
    int64_t segmentsFrom() const { return segmentsFrom_; }
    int64_t segmentsTo() const { return segmentsTo_; }
    // Whether the window is a private copy rather than the storage itself.
    bool ownsWindow() const { return ownBufferSize_ > 0; }

private:
    double tabAt(double x) const;
    double spaceAt() const;
    double printableRunWidth(const char* bytes, int64_t count) const;
    // The cells of the character that starts units, with the marks that join
    // it, on the grid.
    double gridWidth(const QChar* units, int count) const;
    double measureCluster(const QChar* units, int count, uint32_t codePoint, double x);
    // Width of the non-ASCII bytes [from, to) of the window: decoded as one
    // string when they decode cleanly, else a step at a time.
    double measureEncoded(int64_t from, int64_t to, double x);
    // Width of [from, to) of the window, all in the current run.
    double measureRun(int64_t from, int64_t to, double x);
    // The end that measuring from position may prepare for, not beyond limit.
    int64_t stepLimit(int64_t position, int64_t limit);
    double hiddenStep(uint32_t kind, double x, bool* hidden);

    const LineLayoutHost& host_;
    Document* document_;
    double spaceWidth_ = 0.0;
    LineLayoutHost::GridColumns gridColumns_ = nullptr;
    double tabWidth_ = 0.0;
    int32_t tabSize_ = 4;
    bool fillNames_ = false;
    int32_t code_ = -1;
    int64_t tabsMeasured_ = 0;
    QString text_;
    int64_t next_ = -1;
    TextStyle* style_ = nullptr;
    uint8_t kind_ = KindNothing;
    double fixedWidth_ = -1.0;
    int64_t hiddenFrom_ = -1;
    int64_t hiddenTo_ = -1;
    uint32_t hiddenKind_ = 0;
    int64_t runStart_ = -1;
    int64_t runEnd_ = -1;
    uint8_t runKind_ = KindNothing;
    int64_t requestFrom_ = -1;
    int64_t requestTo_ = -1;
    const char* textPointer_ = nullptr;
    std::vector<char> ownBuffer_;
    int64_t ownBufferSize_ = 0;
    int64_t windowStart_ = -1;
    int64_t windowEnd_ = -1;
    // Segment bytes of [segmentsFrom_, segmentsTo_), stored relative to segmentsFrom_.
    std::unique_ptr<Uint8RunStyles> segments_;
    int64_t segmentsFrom_ = -1;
    int64_t segmentsTo_ = -1;
};
