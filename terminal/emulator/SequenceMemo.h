#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

class InputPattern;
struct InputPatternContext;

// Remembers what the input pattern made of a control sequence so that the
// next sequence of the same shape needs no match. A shape is "ESC [", the
// parameter bytes with every run of digits folded to one mark, and the final
// byte: cursor positions and colours repeat their shapes with new numbers.
// A shape is only remembered when each of its numbers lies in a parameter
// group of the match and the pattern gave the same groups for other numbers
// in it, and other bytes after it, as for the sequence seen: a shape whose
// meaning depends on its numbers is left to the pattern.
// Owned by one commander and used in its thread only; tied to one pattern.
class SequenceMemo {
public:
    // The longest parameter text a remembered shape may have.
    static constexpr int maxParameterBytes = 48;
    // The most numbers and separators a remembered shape may have.
    static constexpr int maxPlaces = 24;
    // Shapes tried, remembered or not; past it nothing new is tried.
    static constexpr size_t maxShapes = 512;

    // Forgets every shape when pattern is not the one it was filled for.
    void bind(const InputPattern* pattern);

    // The pattern's return code for the sequence at pos, with context pointing
    // at the remembered groups, shifted to it; 0 when the shape is unknown.
    int recall(const char* data, int64_t n, int64_t pos, InputPatternContext& context);

    // A sequence read as its shape: the key and, for each place in the key,
    // the offset of that place in the bytes (one more than the key's length).
    struct Reading {
        char key[maxPlaces + 3];
        int keyLength = 0;
        // The key itself: the places two bits each, the key's length and
        // the final byte.
        uint64_t identity = 0;
        int64_t offsets[maxPlaces + 4];

        int64_t end() const { return offsets[keyLength]; }
    };
    // recall in two steps, for a caller that can run a shape from the places
    // of its reading without the pattern's groups: the usable shape number of
    // the sequence at pos (the same for every sequence of the shape until the
    // memo is next emptied, see generation), -1 when there is none; then the
    // groups of that shape shifted to the reading, with the pattern's return
    // code.
    int find(const char* data, int64_t n, int64_t pos, Reading& reading);
    int fill(int entry, const Reading& reading, InputPatternContext& context);
    // The places of the reading that group of shape entry begins and ends
    // at; false for a group the shape leaves unset.
    bool groupPlaces(int entry, int group, int& start, int& end) const;

    // Keeps what the pattern gave for the sequence at pos (rc > 0, context as
    // the match left it), to be checked by confirm; false for a sequence that
    // has no shape, or whose shape was tried before.
    bool note(const char* data, int64_t n, int64_t pos, int rc, const InputPatternContext& context);
    // Matches the noted sequence's variants and remembers its shape when they
    // all agree. Runs matches on the pattern's thread context: call it when
    // the noted match is no longer needed.
    void confirm(const InputPattern& pattern, uint32_t options);

    size_t shapeCount() const { return shapes_.size(); }
    // Changes whenever the memo is emptied, and with it the shapes' numbers.
    uint64_t generation() const { return generation_; }

private:
    // A group's start and end as places in the shape; -1 for an unset group.
    struct Group {
        int16_t start = -1;
        int16_t end = -1;
    };
    struct Entry {
        bool usable = false;
        int rc = 0;
        const std::vector<QByteArray>* names = nullptr;
        const std::vector<QByteArray>* commands = nullptr;
        std::vector<Group> groups;
        // The set groups, and the match's pairs with every unset group
        // already filled in: a recall writes only the pairs that move. The
        // pattern has many alternatives, so most groups of any one are unset.
        std::vector<int> setGroups;
        std::vector<size_t> ovector;
    };
    // A key's place in the open table; entry -1 for a free slot.
    struct Slot {
        uint64_t identity = 0;
        int32_t entry = -1;
    };
    static constexpr size_t slotCount = 2 * maxShapes;

    // maxBytes caps the parameter text read; a longer one is no shape.
    static bool read(const char* data, int64_t n, int64_t pos, Reading& reading, int64_t maxBytes = maxParameterBytes);
    static bool describe(const Reading& reading, int rc, const InputPatternContext& context, Entry& entry);
    static bool sameGroups(const Entry& a, const Entry& b);
    static const QByteArray& heldNameOf(const InputPattern& pattern);
    Slot& slotFor(const Reading& reading);
    void remember(const Reading& reading, Entry entry);

    const InputPattern* pattern_ = nullptr;
    // A name of the pattern's, held to tell the pattern from a later one at
    // the same address; the memo is off for a pattern without names.
    QByteArray heldName_;
    uint64_t generation_ = 0;
    // Looked up once per sequence: a string map's allocation and hashing
    // would cost more than the match it saves.
    std::vector<Slot> slots_ = std::vector<Slot>(slotCount);
    std::vector<Entry> shapes_;
    // The shape recalled last, usable: streams repeat one shape over and
    // over (a cursor address before every word), and a shape's number holds
    // until the memo is emptied.
    uint64_t lastIdentity_ = 0;
    int32_t lastEntry_ = -1;
    // The noted sequence waiting for confirm.
    bool noted_ = false;
    Reading notedReading_;
    Entry notedEntry_;
};
