#pragma once

// The matcher's back-tracking stack and slots, kept by each thread from one
// match or search to the next: the lexer matches pattern after pattern, and a
// stack allocated, zeroed and freed per call costs more than the match itself
// once a pattern reads far (a look-ahead over a long line). Used only by the
// matcher's entry points.

#include <cstddef>

struct MatchArgs;

class MatchStackLoan {
public:
    // Hands the thread's spare stack and slots to args (empty when a loan is
    // already out on this thread, as in a match nested in a search).
    explicit MatchStackLoan(MatchArgs& args);
    // Takes them back; a large stack is freed once a run of later calls on
    // its thread has not grown it. A thread that stops matching after one
    // deep match keeps it until it matches again or ends.
    ~MatchStackLoan();
    MatchStackLoan(const MatchStackLoan&) = delete;
    MatchStackLoan& operator=(const MatchStackLoan&) = delete;

private:
    MatchArgs& args_;
    size_t lentSize_;
};
