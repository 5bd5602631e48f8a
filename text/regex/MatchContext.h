#pragma once

#include "text/regex/ByteReader.h"

#include <cstdint>
#include <memory>

class StarMemo;
class StepBudget;
class SubjectSource;
class TokenClassStore;
struct MatchRegion;
struct MatchWindow;
namespace Pcre2 {
class JitContext;
}

// PCRE2's partial-hard match option: a match that could go on past the window
// end is reported as partial instead of being cut at the edge.
constexpr uint32_t Pcre2PartialHard = 0x20;

// Makes the window hold contiguous subject bytes that contain the position (or
// an empty window), none before the window's readStart. The result is ignored.
using RefillFunction = int (*)(MatchWindow* window, void* userData, int64_t position);

// When a run of a source was taken, by the source's runsVersion: a run taken
// before the count moved may hold other bytes now. No count (memory, a copy):
// the run stays as it is.
struct RunStamp {
    const uint64_t* version = nullptr;
    uint64_t takenAt = 0;

    void take(const SubjectSource* source);
    void clear() { version = nullptr; }
    bool moved() const { return version && *version != takenAt; }
};

// Where the next byte of a kind lies in the bytes a window shows (a CR, a
// byte beyond ASCII, malformed UTF-8), for the PCRE2 path, which reads such
// bytes otherwise than the engine. Each kind is looked for from a subject's
// start only as far as that subject reaches, and what was found holds for
// the later subjects of the same bytes: the lexer asks line after line of
// one window, and one byte beyond ASCII must not count for the lines before it.
struct WindowScan {
    // The bytes the positions are of: the window's buffer address less its
    // start, which a window cut at a later start keeps (0: none yet).
    uintptr_t origin = 0;
    struct Next {
        // Looked for over [from, to): the first found there, or -1.
        int64_t from = 0;
        int64_t to = 0;
        int64_t at = -1;
    };
    Next cr;
    Next beyondAscii;
    Next malformed;
    // The subject the window's answers are of: most attempts on a line ask
    // of the same one again.
    int64_t askedFrom = -1;
    int64_t askedTo = -1;
};

// A run of contiguous subject bytes for the PCRE2 fast path, with its own
// PCRE2 match block.
struct MatchWindow {
    MatchWindow();
    ~MatchWindow();
    MatchWindow(const MatchWindow&) = delete;
    MatchWindow& operator=(const MatchWindow&) = delete;

    RefillFunction refill = nullptr;
    const char* buffer = nullptr;
    // Size of a buffer that the window owns; 0 when buffer points into storage.
    int64_t capacity = 0;
    int64_t start = 0;
    int64_t length = 0;
    // The context's readStart: PCRE2 reads the window as a subject that
    // begins where the window does, so the window never begins before it.
    int64_t readStart = 0;
    int pcreResult = 0;
    uint32_t pcreOptions = Pcre2PartialHard;
    std::unique_ptr<Pcre2::JitContext> jit;
    // What scans of the window's bytes found, and what the last subject
    // scanned holds: a CR, well-formed UTF-8 throughout, ASCII throughout.
    WindowScan scan;
    bool scanFoundCr = false;
    bool scanValidUtf8 = false;
    bool scanAscii = false;
    RunStamp stamp;

    // Whether the window shows the text at the position: it lies inside,
    // and nothing read since has given the buffer other bytes.
    bool holds(int64_t position) const
    {
        return buffer && position >= start && position < start + length && !stamp.moved();
    }

    // Frees an owned buffer, then owns a new one of the size (none for 0).
    void reserve(int64_t size);
    // The owned buffer that copying refills write into; null without one.
    char* ownedBuffer() { return capacity > 0 ? owned_.get() : nullptr; }
    void releaseContext();
    void freeBuffer();
    // A new JIT context for 36 pairs.
    void createContext();
    // Drops the bytes before readStart from the window.
    void keepFromReadStart();
    // Points at no bytes, and forgets the scan it made of the last ones.
    void forgetRun();

private:
    std::unique_ptr<char[]> owned_;
};

// The cache of the document readers: the current run of contiguous bytes, the
// last byte read, and for masked reading the current token-class run.
struct SubjectReader {
    SubjectReader() { reset(); }

    // Forgets every cached run and byte; leaves document and tokenClasses.
    void reset();

    const SubjectSource* document = nullptr;
    const TokenClassStore* tokenClasses = nullptr;
    const char* block = nullptr;
    int64_t blockStart = INT64_MAX;
    int64_t blockEnd = 0;
    RunStamp stamp;
    char lastByte = 0;
    int64_t lastPosition = -1;
    uint8_t maskKind2 = 1;
    uint8_t maskKind3 = 1;
    int64_t classRunStart = -1;
    int64_t classRunEnd = -1;
    uint8_t classByte = 0;

    // Whether the byte at the position reads as a space under masking.
    bool masked(int64_t position);
    // The same for the whole class run that holds the position; runEnd gets
    // its end (position + 1 when the store answers no run around it).
    bool maskedRun(int64_t position, int64_t* runEnd);
};

// The subject of a match: any storage read byte by byte at 64-bit positions
// through byteAt, a window for the PCRE2 fast path, and where results go.
// Belongs to one thread at a time.
struct MatchContext : ByteReader {
    MatchContext();
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;

    uint8_t keepRegion = 1;
    MatchRegion* region = nullptr;
    unsigned options = 0;
    SubjectReader reader;
    MatchWindow window;
    // 0 none, 1 PCRE2 on the window, 2 the engine.
    int resultKind = 0;
    // What a whole search through the context may still spend; null: each
    // engine call has its own allowance. Set by the search's owner for its
    // duration.
    StepBudget* budget = nullptr;
    // Where anchored matches on the unchanged subject keep what they learn
    // of look-aheads that read to the line's end (StarMemo); null: nothing
    // is kept. Set by whoever keeps the subject unchanged meanwhile.
    StarMemo* starMemo = nullptr;

    void setMaskKind2(bool mask);
    void setMaskKind3(bool mask);
    // Moves the subject's start (ByteReader::readStart) for the matches and
    // searches made through the context from now on; installing a subject
    // puts it back at 0.
    void setReadStart(int64_t position);
};

// Reads a plain buffer (byteAt over the MemorySubject, the whole buffer as the window).
void installMemorySubject(MatchContext& context, MemorySubject* subject);

// Reads a SubjectSource in place: the plain readers hand PCRE2 pointers into
// the source's own runs; with masking (tokenClasses given) or a search limit
// the window is a copy of at most copyWindowSize bytes.
constexpr int64_t CopyWindowSize = 524288;
void installSubjectSource(MatchContext& context, const SubjectSource* source,
                          const TokenClassStore* tokenClasses = nullptr);
