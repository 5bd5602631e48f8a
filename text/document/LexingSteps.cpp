/*
 * Lets the token classes, folds and outline advance while the lexer task is still running. The
 * constructor makes the object current for its thread, where the static restyled() and
 * lexedAhead() find it; with none there, or one for another document, they do nothing. step()
 * classifies first and then runs the engines, no further than the classes have come.
 */
#include "text/document/LexingSteps.h"

#include "text/document/Document.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/TaskRecord.h"
#include "text/regex/MatchRegion.h"

#include <algorithm>
#include <utility>

namespace {

thread_local LexingSteps* current = nullptr;

// The passes match on the lexer's thread, whose match region holds the groups
// of the lexer's match in hand (it writes a match's captures one by one): they
// get it back as it was.
class KeptMatchRegion {
public:
    KeptMatchRegion()
        : region_(threadMatchRegion())
        , kept_(MatchRegion::create())
    {
        // The destination is the first argument: this saves the thread's region, and the
        // destructor copies it back.
        if (region_ && kept_)
            MatchRegion::copy(kept_, region_);
    }
    ~KeptMatchRegion()
    {
        if (region_ && kept_)
            MatchRegion::copy(region_, kept_);
        MatchRegion::free(kept_);
    }
    KeptMatchRegion(const KeptMatchRegion&) = delete;
    KeptMatchRegion& operator=(const KeptMatchRegion&) = delete;

private:
    MatchRegion* region_;
    MatchRegion* kept_;
};

} // namespace

int64_t LexingSteps::stepBytes = 1 << 20;

// Remembers the object that was current before, so nested ones must end in reverse order on the
// same thread. The first step is due stepBytes past the end already styled.
LexingSteps::LexingSteps(Document& document, TaskRecord& task, std::vector<TaskRecord*> waits)
    : document_(document)
    , task_(task)
    , waits_(std::move(waits))
    , outer_(current)
    , nextStep_(document.styledEnd() + stepBytes)
    , notBefore_(std::chrono::steady_clock::now())
{
    current = this;
}

LexingSteps::~LexingSteps()
{
    current = outer_;
}

bool LexingSteps::othersRun() const
{
    for (const TaskRecord* task : waits_) {
        // A queued task counts as well, since it could start while the step is under way.
        if (task->running.load(std::memory_order_acquire) != 0 || task->queued.load(std::memory_order_acquire) != 0)
            return true;
    }
    return false;
}

void LexingSteps::restyled(Document& document, int64_t, int64_t end)
{
    LexingSteps* steps = current;
    if (steps && &steps->document_ == &document && end >= steps->nextStep_)
        steps->step(std::min(end, document.styledEnd()));
}

void LexingSteps::step(int64_t end)
{
    const auto started = std::chrono::steady_clock::now();
    // Returns before nextStep_ moves, so a step put off here is tried again at the next restyled()
    // call that reaches it.
    if (task_.isCancelled() || othersRun() || started < notBefore_)
        return;
    nextStep_ = end + stepBytes;
    KeptMatchRegion kept;
    DocumentTokenClasses* classes = document_.tokenClasses();
    if (classes && classes->progress() < end) {
        classes->setPending(false);
        classes->setEnd(end);
        classes->prepare();
        classes->classify(task_.cancel);
    }
    // classify() can stop early when cancelled, so the engines are held to what it really reached.
    const int64_t ready = classes ? std::min(end, classes->progress()) : end;
    for (LanguageEngine* engine : {document_.foldEngine(), document_.outlineEngine()}) {
        if (engine && !task_.isCancelled())
            engine->pass(std::min(ready, engine->progress() + 2 * stepBytes), task_.cancel);
    }
    const auto ended = std::chrono::steady_clock::now();
    // A step of 20 ms keeps the next one from starting for 180 ms after it ends.
    notBefore_ = ended + 9 * (ended - started);
}

void LexingSteps::lexedAhead(Document& document, int64_t start, int64_t end)
{
    LexingSteps* steps = current;
    if (!steps || &steps->document_ != &document || steps->task_.isCancelled() || steps->othersRun())
        return;
    LanguageEngine* fold = document.foldEngine();
    if (!fold)
        return;
    // Needed here as in step(), because this too runs between the lexer's own uses of the match
    // region.
    KeptMatchRegion kept;
    if (DocumentTokenClasses* classes = document.tokenClasses())
        classes->classifyAhead(start, end, steps->task_.cancel);
    fold->passAhead(start, end, steps->task_.cancel);
}
