#include "text/document/BackgroundSearch.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/StepBudget.h"

#include <cstdlib>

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
    {
        std::lock_guard<std::mutex> guard(mutex_);
        hasAnswer_ = false;
    }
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
    if (!hasAnswer_ || !(answered_ == question))
        return false;
    *answer = answer_;
    return true;
}

void BackgroundSearch::run(Question question, Done done)
{
    std::unique_ptr<MatchContext> context = document_->createMatchContext(true, false);
    StepBudget budget = StepBudget::forPositions(std::abs(question.range - question.start) + 1);
    budget.stop = &stop_;
    const int64_t answer =
        DocumentRegex::searchWithin(*context, question.regex, question.end, question.start, question.range, budget);
    if (answer != DocumentRegex::kStopped) {
        std::lock_guard<std::mutex> guard(mutex_);
        answered_ = question;
        answer_ = answer;
        hasAnswer_ = true;
    }
    running_.store(false, std::memory_order_release);
    if (done)
        done(answer);
}
