/*
 * Collects, per encoding, the characters outside ASCII whose case folds are wholly ASCII, and
 * answers where they stand or whether they matter for a given text. The engine's fold enumeration
 * feeds a callback, and the constructor turns its results into encoded byte strings, folds and
 * lookup tables. After that an instance is only read, so callers share it without a lock. Both
 * searches reject a position by its first byte before comparing whole characters.
 */
#include "text/document/AsciiFoldingCharacters.h"

#include "text/regex/CodecDescriptor.h"
#include "text/storage/CSuperBufferBase.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Collected {
    const CodecDescriptor* codec;
    std::vector<std::pair<CodePoint, std::vector<CodePoint>>> folds;
};

// Receives one fold from the engine. A fold with even one target outside ASCII is dropped whole,
// since an ASCII text could not match it in full. Returning 0 in each case lets the enumeration go
// on.
int collect(CodePoint from, const CodePoint* to, int toCount, void* data)
{
    if (from < 0x80)
        return 0;
    for (int i = 0; i < toCount; ++i) {
        if (to[i] >= 0x80)
            return 0;
    }
    static_cast<Collected*>(data)->folds.emplace_back(from, std::vector<CodePoint>(to, to + toCount));
    return 0;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const AsciiFoldingCharacters& AsciiFoldingCharacters::of(const CodecDescriptor* codec)
{
    // The lock also covers construction, so two threads asking first for the same codec build its
    // entry once. The reference stays valid after unlocking because entries are held by pointer
    // and never erased.
    static std::mutex lock;
    static auto* cache = new std::map<const CodecDescriptor*, std::unique_ptr<AsciiFoldingCharacters>>; // lives until the process ends
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = (*cache)[codec];
    if (!slot)
        slot.reset(new AsciiFoldingCharacters(codec));
    return *slot;
}

AsciiFoldingCharacters::AsciiFoldingCharacters(const CodecDescriptor* codec)
{
    if (!codec || !codec->applyAllCaseFolds)
        return;
    Collected collected{codec, {}};
    codec->applyAllCaseFolds(MultiCharFold, collect, &collected);
    for (const auto& [from, to] : collected.folds) {
        uint8_t bytes[8] = {};
        const int n = codec->codeToBytes(from, bytes);
        if (n <= 0)
            continue;
        const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        std::string letters;
        for (CodePoint code : to) {
            letters += lower(static_cast<char>(code));
            letters_[static_cast<uint8_t>(letters.back())] = true;
        }
        folds_.push_back(letters);
        // A character can be reported with several folds. Its letters are then run together in
        // foldsTo_, so folds "ss" and "s" leave "sss" there: good for asking which letters occur,
        // not for matching a stretch. folds_ keeps each fold apart for that.
        const auto known = std::find(encoded_.begin(), encoded_.end(), text);
        if (known == encoded_.end()) {
            encoded_.push_back(text);
            foldsTo_.push_back(letters);
        } else {
            foldsTo_[static_cast<size_t>(known - encoded_.begin())] += letters;
        }
        leads_[bytes[0]] = true;
        asciiLead_ = asciiLead_ || bytes[0] < 0x80;
    }
}

bool AsciiFoldingCharacters::reachesLettersOf(const std::string& ascii) const
{
    for (const char c : ascii) {
        const auto u = static_cast<uint8_t>(lower(c));
        // The range test keeps bytes of 0x80 and above from indexing past the 128 entries of
        // letters_.
        if (u < 0x80 && letters_[u])
            return true;
    }
    return false;
}

bool AsciiFoldingCharacters::foldsInto(const std::string& ascii) const
{
    std::string letters;
    for (const char c : ascii)
        letters += lower(c);
    return std::any_of(folds_.begin(), folds_.end(),
                       [&](const std::string& fold) { return letters.find(fold) != std::string::npos; });
}

int64_t AsciiFoldingCharacters::findIn(const CSuperBufferBase& storage, int64_t start, int64_t end) const
{
    if (encoded_.empty())
        return -1;
    for (int64_t p = std::max<int64_t>(0, start); p < end;) {
        int64_t pieceStart = 0;
        int64_t pieceEnd = 0;
        const char* piece = storage.rangePointer(p, &pieceStart, &pieceEnd);
        if (!piece || pieceEnd <= p)
            return -1;
        // The scan goes piece by piece through the storage, but matchesText takes positions in the
        // whole text, so a character split between two pieces is still compared in full.
        const int64_t stop = std::min(pieceEnd, end);
        for (const char* q = piece + (p - pieceStart); p < stop; ++p, ++q) {
            if (!leads_[static_cast<uint8_t>(*q)])
                continue;
            for (const std::string& text : encoded_) {
                const int64_t textEnd = p + static_cast<int64_t>(text.size());
                if (textEnd <= end && storage.matchesText(text.data(), p, textEnd))
                    return p;
            }
        }
    }
    return -1;
}

int64_t AsciiFoldingCharacters::findIn(const char* bytes, int64_t length, const std::string& ascii) const
{
    std::vector<const std::string*> wanted;
    bool leads[256] = {};
    std::string letters;
    for (const char c : ascii)
        letters += lower(c);
    for (size_t i = 0; i < encoded_.size(); ++i) {
        // One shared letter is enough here: for "mask" a character folding to "ss" is wanted
        // because of its s. This is broader than foldsInto, which needs the whole fold.
        if (foldsTo_[i].find_first_of(letters) != std::string::npos) {
            wanted.push_back(&encoded_[i]);
            leads[static_cast<uint8_t>(encoded_[i][0])] = true;
        }
    }
    if (wanted.empty())
        return -1;
    for (int64_t p = 0; p < length; ++p) {
        if (!asciiLead_) {
            // Eight ASCII bytes at a time: none of them begins a character.
            while (p + 8 <= length) {
                uint64_t word = 0;
                std::memcpy(&word, bytes + p, sizeof word);
                // Any byte with its top bit set ends the skipping, and the bytes are then tested
                // singly. After a byte that leads nothing, the next round tries to skip again from
                // the byte after it.
                if (word & 0x8080808080808080ull)
                    break;
                p += 8;
            }
            if (p >= length)
                break;
        }
        if (!leads[static_cast<uint8_t>(bytes[p])])
            continue;
        for (const std::string* text : wanted) {
            const auto size = static_cast<int64_t>(text->size());
            if (p + size <= length && std::memcmp(bytes + p, text->data(), static_cast<size_t>(size)) == 0)
                return p;
        }
    }
    return -1;
}
