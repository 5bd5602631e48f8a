#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

class Document;
struct TaskRecord;

// The lexer task's steps through a long text. Folds and the outline are built
// from the lexer's words, and a file opened far down (Ctrl+End in 100 MB of C)
// showed none of them until the lexer had come from the top to the end. While
// the lexer task runs, the document tells this object on the lexer's thread
// what the lexer has restyled: every stepBytes of it, it classifies the text
// and runs the fold and outline passes on by at most twice that much, and
// publishes them. No step starts before the lexer has worked nine times as
// long as the last step took, so that the passes (the outline's slower than
// the lexer on real C) hold the lexer back little and publish now and then;
// their tasks after the lexer do the rest. Where the lexer has
// lexed the text on screen ahead of itself, the fold pass runs over that text
// alone. All of it happens on the lexer's thread between
// two of its writes, so the passes never read what the lexer is writing; the
// lexer, coming from the top, restyles the text on screen again and so
// clears what the passes took from it there.
class LexingSteps {
public:
    // Text lexed between two steps; each pass goes on by at most twice as much in one.
    static int64_t stepBytes;

    // For the run of the lexer task on this thread; waits is the tasks whose
    // passes, while they run, this one must not run beside them.
    LexingSteps(Document& document, TaskRecord& task, std::vector<TaskRecord*> waits);
    ~LexingSteps();
    LexingSteps(const LexingSteps&) = delete;
    LexingSteps& operator=(const LexingSteps&) = delete;

    // The lexer has restyled [start, end) of the document, on this thread.
    static void restyled(Document& document, int64_t start, int64_t end);
    // The lexer has lexed [start, end) ahead of its run from the top, for the screen.
    static void lexedAhead(Document& document, int64_t start, int64_t end);

private:
    bool othersRun() const;
    void step(int64_t end);

    Document& document_;
    TaskRecord& task_;
    std::vector<TaskRecord*> waits_;
    LexingSteps* outer_;
    int64_t nextStep_;
    std::chrono::steady_clock::time_point notBefore_;
};
