#pragma once

#include <memory>
#include <utility>
#include <vector>

// What a background pass lets go of (its match context, rule lists, retired
// models) is freed by the runner after it has released the task and left the
// stop's count, so that a keystroke which stops the pass waits for the pass to
// notice the stop, never for its lists to be freed.
//
// A runner makes one on its pool thread for the body's run; release() hands
// an owner to the one of the calling thread, or frees it at once on a thread
// without one (a pass the GUI thread runs itself). What is handed over must
// not read the document or its engines when freed: the document may be gone.
class TaskLeftovers {
public:
    TaskLeftovers();
    ~TaskLeftovers();
    TaskLeftovers(const TaskLeftovers&) = delete;
    TaskLeftovers& operator=(const TaskLeftovers&) = delete;

    // Frees what was handed over, on this thread, now.
    void free();

    static void release(std::shared_ptr<void> owner);
    // Takes a container's contents, leaving it empty.
    template <class Container>
    static void releaseContents(Container& container)
    {
        auto taken = std::make_shared<Container>(std::move(container));
        container = Container();
        release(std::move(taken));
    }

private:
    std::vector<std::shared_ptr<void>> held_;
    TaskLeftovers* outer_;
};
