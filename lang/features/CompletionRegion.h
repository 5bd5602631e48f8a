#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class DeluxeRegex;
struct WordList;

// One region of a ".complete" file: the pattern that picks a kind of
// completable token out of the text, its icon, whether words travel in and
// out of it, and its word lists. Owned by Lang::Complete.
struct CompletionRegion {
    enum Flag : uint32_t { Pull = 0x1, Push = 0x2 };

    // Bit 0 pull, bit 1 push, bits 2-10 the region index.
    uint32_t flags = Pull | Push;
    // Null for a region that only holds triggers and lists.
    std::shared_ptr<DeluxeRegex> pattern;
    QByteArray icon;
    // Own and included lists, in file order; not owned, may repeat.
    std::vector<WordList*> lists;

    int index() const { return static_cast<int>((flags >> 2) & 0x1FF); }
    bool pulls() const { return (flags & Pull) != 0; }
    bool pushes() const { return (flags & Push) != 0; }
};
