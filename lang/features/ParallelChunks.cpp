#include "lang/features/ParallelChunks.h"

#include "app/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shared with the helpers, which may outlive the call: they hold it, and
// read the work only after taking a chunk, which the call waits for.
struct ChunkState {
    std::atomic<size_t> next{0};
    size_t chunks = 0;
    size_t count = 0;
    size_t chunkSize = 0;
    const ParallelChunks::Work* work = nullptr;
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;
};

void takeChunks(ChunkState& state)
{
    for (;;) {
        const size_t chunk = state.next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= state.chunks)
            return;
        const size_t from = chunk * state.chunkSize;
        (*state.work)(chunk, from, std::min(state.count, from + state.chunkSize));
        std::lock_guard<std::mutex> hold(state.mutex);
        if (++state.done == state.chunks)
            state.allDone.notify_all();
    }
}

} // namespace

size_t ParallelChunks::helpersFor(size_t chunks, size_t most)
{
    if (chunks <= 1)
        return 0;
    // The processors this process may use (a mask, a container's share), not
    // the machine's: helpers beyond them only take turns with the caller.
    const auto cores = static_cast<double>(usableCores());
    double load = 0;
    // The load counts the calling thread itself.
    const double idle = getloadavg(&load, 1) == 1 ? std::floor(cores - load) : cores - 1;
    return idle < 1 ? 0 : std::min({chunks - 1, most, static_cast<size_t>(idle)});
}

void ParallelChunks::run(size_t count, size_t chunkSize, size_t helpers, const Work& work)
{
    chunkSize = std::max<size_t>(chunkSize, 1);
    const size_t chunks = chunkCount(count, chunkSize);
    if (chunks <= 1 || helpers == 0) {
        for (size_t chunk = 0; chunk < chunks; ++chunk)
            work(chunk, chunk * chunkSize, std::min(count, (chunk + 1) * chunkSize));
        return;
    }
    auto state = std::make_shared<ChunkState>();
    state->chunks = chunks;
    state->count = count;
    state->chunkSize = chunkSize;
    state->work = &work;
    for (size_t i = 0; i < std::min(helpers, chunks - 1); ++i)
        std::thread([state] { takeChunks(*state); }).detach();
    takeChunks(*state);
    std::unique_lock<std::mutex> hold(state->mutex);
    state->allDone.wait(hold, [&] { return state->done == state->chunks; });
}
