#include "terminal/emulator/SequenceMemo.h"

#include "terminal/emulator/InputPattern.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Stands for a run of digits in a key; parameter bytes are only digits, ';' and ':'.
constexpr char digitsMark = '#';

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void SequenceMemo::bind(const InputPattern* pattern)
{
    // A pattern made anew where a freed one lay has names of its own: the
    // held name no longer shares their data.
    if (pattern == pattern_ && (!pattern || heldName_.isSharedWith(heldNameOf(*pattern))))
        return;
    pattern_ = pattern;
    ++generation_;
    shapes_.clear();
    lastEntry_ = -1;
    for (Slot& slot : slots_)
        slot.entry = -1;
    noted_ = false;
    heldName_ = pattern ? heldNameOf(*pattern) : QByteArray();
}

const QByteArray& SequenceMemo::heldNameOf(const InputPattern& pattern)
{
    static const QByteArray none;
    for (const QByteArray& name : pattern.groupNames()) {
        if (!name.isEmpty())
            return name;
    }
    return none;
}

bool SequenceMemo::read(const char* data, int64_t n, int64_t pos, Reading& reading, int64_t maxBytes)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(data);
    if (pos + 2 >= n || raw[pos] != 0x1B || raw[pos + 1] != '[')
        return false;
    reading.key[0] = char(0x1B);
    reading.key[1] = '[';
    reading.offsets[0] = pos;
    reading.offsets[1] = pos + 1;
    // The parameter places packed two bits each: the key in one word, so a
    // lookup compares words, not texts.
    uint64_t packed = 0;
    int k = 2;
    int64_t i = pos + 2;
    const int64_t limit = std::min(n, pos + 2 + maxBytes);
    while (i < limit && k < maxPlaces + 2) {
        const unsigned char c = raw[i];
        reading.offsets[k] = i;
        if (isDigit(c)) {
            ++i;
            while (i < limit && isDigit(raw[i]))
                ++i;
            reading.key[k++] = digitsMark;
            packed = (packed << 2) | 1;
        } else if (c == ';' || c == ':') {
            reading.key[k++] = char(c);
            packed = (packed << 2) | (c == ';' ? 2 : 3);
            ++i;
        } else {
            break;
        }
    }
    // The final byte must be there and so must one byte after it: a sequence
    // at the end of the bytes may still be a partial match.
    if (i + 1 >= n || raw[i] < 0x40 || raw[i] > 0x7E)
        return false;
    reading.offsets[k] = i;
    reading.key[k++] = char(raw[i]);
    reading.offsets[k] = i + 1;
    reading.keyLength = k;
    reading.identity = packed | (uint64_t(k) << 48) | (uint64_t(raw[i]) << 56);
    return true;
}

bool SequenceMemo::describe(const Reading& reading, int rc, const InputPatternContext& context, Entry& entry)
{
    const int64_t start = reading.offsets[0];
    const int64_t end = reading.offsets[reading.keyLength];
    if (context.groupStart(0) != start || context.groupEnd(0) != end || rc < 1)
        return false;
    entry.rc = rc;
    entry.names = context.names;
    entry.commands = context.commands;
    entry.groups.assign(size_t(rc), Group());
    for (int g = 0; g < rc; ++g) {
        const int64_t s = context.groupStart(g);
        const int64_t e = context.groupEnd(g);
        if (s < 0)
            continue;
        Group& group = entry.groups[size_t(g)];
        // A group must begin and end where a place of the shape does: one
        // that cuts into a run of digits means that the digits themselves
        // decided the match.
        for (int k = 0; k <= reading.keyLength; ++k) {
            if (reading.offsets[k] == s && group.start < 0)
                group.start = int16_t(k);
            if (reading.offsets[k] == e)
                group.end = int16_t(k);
        }
        if (group.start < 0 || group.end < group.start)
            return false;
    }
    // Every number must be a parameter's text: a digit the pattern spells out
    // (a "0" that selects a report, a fixed first parameter) makes the number
    // part of what the sequence is, and no variant can show all of those.
    for (int k = 2; k < reading.keyLength - 1; ++k) {
        if (reading.key[k] != digitsMark)
            continue;
        bool inParameter = false;
        for (int g = 1; g < rc && !inParameter; ++g) {
            const Group& group = entry.groups[size_t(g)];
            inParameter = group.start >= 0 && group.start <= k && group.end > k && context.commands
                && size_t(g) < context.commands->size() && (*context.commands)[size_t(g)].isEmpty()
                && context.names && size_t(g) < context.names->size() && !(*context.names)[size_t(g)].isEmpty();
        }
        if (!inParameter)
            return false;
    }
    return true;
}

SequenceMemo::Slot& SequenceMemo::slotFor(const Reading& reading)
{
    // The table is never more than half full: a free slot ends every probe.
    for (size_t i = size_t((reading.identity * 0x9E3779B97F4A7C15ull) >> 40);; ++i) {
        Slot& slot = slots_[i % slotCount];
        if (slot.entry < 0 || slot.identity == reading.identity)
            return slot;
    }
}

void SequenceMemo::remember(const Reading& reading, Entry entry)
{
    Slot& slot = slotFor(reading);
    if (slot.entry >= 0)
        return;
    slot.identity = reading.identity;
    slot.entry = int32_t(shapes_.size());
    shapes_.push_back(std::move(entry));
}

bool SequenceMemo::sameGroups(const Entry& a, const Entry& b)
{
    if (a.rc != b.rc || a.names != b.names || a.commands != b.commands || a.groups.size() != b.groups.size())
        return false;
    for (size_t g = 0; g < a.groups.size(); ++g) {
        if (a.groups[g].start != b.groups[g].start || a.groups[g].end != b.groups[g].end)
            return false;
    }
    return true;
}

int SequenceMemo::recall(const char* data, int64_t n, int64_t pos, InputPatternContext& context)
{
    Reading reading;
    const int index = find(data, n, pos, reading);
    return index < 0 ? 0 : fill(index, reading, context);
}

int SequenceMemo::find(const char* data, int64_t n, int64_t pos, Reading& reading)
{
    if (shapes_.empty() || heldName_.isEmpty())
        return -1;
    if (!read(data, n, pos, reading))
        return -1;
    int32_t index = lastEntry_;
    if (index < 0 || reading.identity != lastIdentity_) {
        index = slotFor(reading).entry;
        if (index < 0 || !shapes_[size_t(index)].usable)
            return -1;
        lastIdentity_ = reading.identity;
        lastEntry_ = index;
    }
    return index;
}

int SequenceMemo::fill(int index, const Reading& reading, InputPatternContext& context)
{
    Entry& entry = shapes_[size_t(index)];
    size_t* ovector = entry.ovector.data();
    for (const int g : entry.setGroups) {
        const Group& group = entry.groups[size_t(g)];
        ovector[2 * g] = size_t(reading.offsets[group.start]);
        ovector[2 * g + 1] = size_t(reading.offsets[group.end]);
    }
    context.ovector = ovector;
    context.pairs = uint32_t(entry.groups.size());
    context.names = entry.names;
    context.commands = entry.commands;
    return entry.rc;
}

bool SequenceMemo::groupPlaces(int index, int group, int& start, int& end) const
{
    const Entry& entry = shapes_[size_t(index)];
    if (group < 0 || size_t(group) >= entry.groups.size() || entry.groups[size_t(group)].start < 0)
        return false;
    start = entry.groups[size_t(group)].start;
    end = entry.groups[size_t(group)].end;
    return true;
}

bool SequenceMemo::note(const char* data, int64_t n, int64_t pos, int rc, const InputPatternContext& context)
{
    noted_ = false;
    if (shapes_.size() >= maxShapes || heldName_.isEmpty())
        return false;
    Reading reading;
    if (!read(data, n, pos, reading))
        return false;
    if (slotFor(reading).entry >= 0)
        return false;
    Entry entry;
    if (!describe(reading, rc, context, entry)) {
        remember(reading, Entry()); // tried, not usable
        return false;
    }
    notedReading_ = reading;
    notedEntry_ = std::move(entry);
    noted_ = true;
    return true;
}

void SequenceMemo::confirm(const InputPattern& pattern, uint32_t options)
{
    if (!noted_ || &pattern != pattern_)
        return;
    noted_ = false;
    // The shape rebuilt with other numbers and another byte after it; each
    // must give the groups the noted sequence gave.
    struct Variant {
        const char* first;
        const char* second;
        char after;
    };
    // Between them every digit in every numeral position a parameter class
    // could single out.
    static const Variant variants[] = {
        {"1", "1", 'A'},
        {"0", "23", '\x1b'},
        {"65535", "007", '\n'},
        {"0123456789", "9876543210", 'm'},
        {"4", "8", '\x07'},
    };
    for (const Variant& variant : variants) {
        std::string bytes;
        int runs = 0;
        const Reading& noted = notedReading_;
        for (int k = 0; k < noted.keyLength; ++k) {
            const char c = noted.key[k];
            if (c == digitsMark)
                bytes += (runs++ % 2) ? variant.second : variant.first;
            else
                bytes += c;
        }
        bytes += variant.after;
        Reading reading;
        InputPatternContext& context = pattern.threadContext();
        const int rc = pattern.match(bytes.data(), int64_t(bytes.size()), 0, options, context);
        Entry entry;
        // The variants' long numbers make a text longer than a recalled
        // sequence may be; the shape is what they must agree on.
        if (!read(bytes.data(), int64_t(bytes.size()), 0, reading, int64_t(bytes.size())) || rc < 1
            || reading.identity != noted.identity
            || !describe(reading, rc, context, entry) || !sameGroups(entry, notedEntry_)) {
            remember(notedReading_, Entry());
            return;
        }
    }
    notedEntry_.usable = true;
    Entry& entry = notedEntry_;
    entry.ovector.assign(entry.groups.size() * 2, ~size_t(0));
    for (size_t g = 0; g < entry.groups.size(); ++g) {
        if (entry.groups[g].start >= 0)
            entry.setGroups.push_back(int(g));
    }
    remember(notedReading_, std::move(notedEntry_));
}
