/*
 * Runs one regex search at a time on a worker thread and keeps the finished answers for later
 * lookup by question. Starting a search first joins the previous thread, so the stop flag and the
 * thread object are never shared by two searches. The answers are guarded by a mutex, while the
 * two flags are atomics.
 */
#include "text/document/BackgroundSearch.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/StepBudget.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kKeptAnswers = 4;

} // namespace

bool BackgroundSearch::Question::operator==(const Question& other) const
{
    return regex == other.regex && end == other.end && start == other.start && range == other.range
           && textVersion == other.textVersion;
}

BackgroundSearch::BackgroundSearch(const Document* document)
    : document_(document)
{
}

BackgroundSearch::~BackgroundSearch()
{
    stop();
}

void BackgroundSearch::start(const Question& question, Done done)
{
    stop();
    // The flag is cleared only after the old thread has been joined, or that search could miss its
    // stop. running_ is set before the thread exists, so isRunning is true as soon as start
    // returns.
    stop_.store(0, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    thread_ = std::thread(&BackgroundSearch::run, this, question, std::move(done));
}

void BackgroundSearch::stop()
{
    if (!thread_.joinable())
        return;
    stop_.store(1, std::memory_order_release);
    thread_.join();
}

bool BackgroundSearch::isRunning() const
{
    return running_.load(std::memory_order_acquire);
}

bool BackgroundSearch::answerFor(const Question& question, int64_t* answer) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [asked, answered] : answers_) {
        if (asked == question) {
            *answer = answered;
            return true;
        }
    }
    return false;
}

void BackgroundSearch::run(Question question, Done done)
{
    std::unique_ptr<MatchContext> context = document_->createMatchContext(true, false);
    // Both ends count, and the search may run backwards: start 100 and range 40 give 61 positions.
    StepBudget budget = StepBudget::forPositions(std::abs(question.range - question.start) + 1);
    budget.stop = &stop_;
    const int64_t answer =
        DocumentRegex::searchWithin(*context, question.regex, question.end, question.start, question.range, budget);
    // A stopped search proves nothing about the text, so its result is reported but not kept.
    if (answer != DocumentRegex::kStopped) {
        std::lock_guard<std::mutex> guard(mutex_);
        answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                      [&question](const auto& kept) { return kept.first == question; }),
                       answers_.end());
        answers_.emplace_back(question, answer);
        // A question of an older text never matches again; a few are enough.
        while (answers_.size() > kKeptAnswers)
            answers_.pop_front();
    }
    // The answer is stored before running_ falls, so whoever sees the search ended can already
    // find it.
    running_.store(false, std::memory_order_release);
    if (done)
        done(answer);
}
