#pragma once

#include <cstddef>
#include <functional>

// Work over [0, count) cut into chunks, done on the calling thread and on
// up to `helpers` threads started for it. The calling thread takes chunks
// too, one at a time like the helpers, so a helper that a busy system starts
// late costs nothing: it finds every chunk taken and ends. The call returns
// when every chunk is done; a helper never touches the work after that.
class ParallelChunks {
public:
    using Work = std::function<void(size_t chunk, size_t from, size_t to)>;

    static size_t chunkCount(size_t count, size_t chunkSize) { return (count + chunkSize - 1) / chunkSize; }
    // Helpers worth starting for that many chunks: one per chunk beyond the
    // first, at most `most`, and none beyond the cores that the system's
    // load leaves idle: on a busy machine a helper waits for a core, and
    // the call waits for a chunk the helper took before it was stopped.
    static size_t helpersFor(size_t chunks, size_t most);
    static void run(size_t count, size_t chunkSize, size_t helpers, const Work& work);
};
