#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class DeluxeRegex;
class Document;

// One regex search of a document's text on a thread of its own: the search
// that the GUI thread paused because it ran long. It reads the text through a
// match context of its own within the whole search's step budget, stops when
// asked (by the person, or by the document before the text changes, which
// waits for it), and keeps its answer for the GUI thread, whose search asks
// the same question again over the same text. The last few answers are
// kept: a find that wraps around asks two questions, each of which may have
// been answered here. Owned by the document; start,
// stop and answerFor are called on the GUI thread.
class BackgroundSearch {
public:
    struct Question {
        std::shared_ptr<DeluxeRegex> regex;
        int64_t end = 0;
        int64_t start = 0;
        int64_t range = 0;
        // The document's change counter when it was asked: the text it holds for.
        int32_t textVersion = 0;
        bool operator==(const Question& other) const;
    };
    // Called on the search's thread with the answer (a start, -1, or a
    // negative DocumentRegex code); the caller posts it on.
    using Done = std::function<void(int64_t answer)>;

    explicit BackgroundSearch(const Document* document);
    ~BackgroundSearch();
    BackgroundSearch(const BackgroundSearch&) = delete;
    BackgroundSearch& operator=(const BackgroundSearch&) = delete;

    // Stops a running search, then starts this one.
    void start(const Question& question, Done done);
    // Asks the running search to stop and waits for it; its Done still runs.
    void stop();
    bool isRunning() const;
    // The answer of a finished search of exactly this question.
    bool answerFor(const Question& question, int64_t* answer) const;

private:
    void run(Question question, Done done);

    const Document* document_;
    std::thread thread_;
    std::atomic<uint8_t> stop_{0};
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::deque<std::pair<Question, int64_t>> answers_;
};
