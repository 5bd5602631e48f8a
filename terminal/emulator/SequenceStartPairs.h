#pragma once

#include <array>
#include <bitset>
#include <cstdint>

class InputPattern;
struct InputPatternContext;

// Which two bytes can begin a sequence of the input pattern, learnt a first
// byte at a time from the pattern itself: a byte that may begin a sequence
// ('*' for a transfer's start, a control) mostly begins none in text, and an
// attempt of the pattern there tries every one of its alternatives.
// Owned by one commander and used in its thread only; tied to one pattern.
class SequenceStartPairs {
public:
    // Forgets what it learnt when the pattern or its generation changed: a
    // pattern made anew where a freed one lay has the same address, and the
    // sequence memo, which tells them apart, numbers its bindings.
    void bind(const InputPattern* pattern, uint64_t generation);

    // False when no sequence of the pattern begins with first, second; true
    // when one may, and always for a pattern that looks behind its start.
    // Runs matches on context when first is new.
    bool mayBegin(unsigned char first, unsigned char second, uint32_t options, InputPatternContext& context);
    // True when every sequence that begins with first is that byte alone,
    // with no group set: a control the pattern consumes and nothing runs.
    // Binary output is full of them, and each would cost an attempt of every
    // alternative. False for a pattern that looks behind its start.
    bool consumedAlone(unsigned char first, uint32_t options, InputPatternContext& context);

private:
    void learn(unsigned char first, uint32_t options, InputPatternContext& context);

    const InputPattern* pattern_ = nullptr;
    uint64_t generation_ = 0;
    bool looksBehind_ = true;
    std::bitset<256> learnt_;
    std::bitset<256> alone_;
    std::array<std::bitset<256>, 256> pairs_;
};
