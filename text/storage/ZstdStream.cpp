/*
 * Feeds bytes through zstd in chunk-sized pieces and gathers all output in one growing buffer. A
 * stream takes a context from the current thread's spares or creates one, passes each piece
 * through a fixed scratch chunk, and on destruction hands the context back or frees it. The first
 * zstd error is stored in an atomic, and compress, finish and decompress then stop calling zstd
 * and keep what was gathered. When compressing, setWorkers and expectInput belong before the first
 * input, and finish must run to complete the frame.
 */
#include "text/storage/ZstdStream.h"

#include "text/storage/HugePages.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <vector>

namespace {
// A context costs more to make than a short stream costs to run (a compression
// context allocates and clears its tables on first use): every thread keeps a
// few that its finished streams leave behind.
struct ZstdSpareContexts {
    // Counted per thread and per kind: with two compression contexts already kept, a third that
    // comes back is freed.
    static constexpr size_t kKept = 2;
    std::vector<ZSTD_CCtx*> compress;
    std::vector<ZSTD_DCtx*> decompress;
    ~ZstdSpareContexts()
    {
        for (ZSTD_CCtx* context : compress)
            ZSTD_freeCCtx(context);
        for (ZSTD_DCtx* context : decompress)
            ZSTD_freeDCtx(context);
    }
};

// Set once the thread's spares are gone, so that a stream destroyed later in
// the thread's exit frees its context instead of keeping it.
thread_local bool zstdSparesClosed = false;

struct ZstdSparesOwner {
    ZstdSpareContexts spares;
    // A destructor's body runs before its members are destroyed, so the flag is already set while
    // the spares are being freed.
    ~ZstdSparesOwner() { zstdSparesClosed = true; }
};

// Returns null after this thread's spares have been destroyed. The flag is a plain bool with no
// destructor, so it can still be read late in the thread's exit, when touching the owner would
// mean using a destroyed object.
ZstdSpareContexts* zstdSpares()
{
    if (zstdSparesClosed)
        return nullptr;
    thread_local ZstdSparesOwner owner;
    return &owner.spares;
}

// The member pointer picks the compress or the decompress list. Null means that the caller has to
// create a context itself; otherwise ownership passes to the caller.
template <typename Context>
Context* takeSpare(std::vector<Context*> ZstdSpareContexts::*kind)
{
    ZstdSpareContexts* spares = zstdSpares();
    if (!spares || (spares->*kind).empty())
        return nullptr;
    Context* context = (spares->*kind).back();
    (spares->*kind).pop_back();
    return context;
}
} // namespace

// Holds at most one context, chosen by the stream's mode; both pointers stay null when creation
// failed.
struct ZstdStream::Contexts {
    ZSTD_CCtx* compress = nullptr;
    ZSTD_DCtx* decompress = nullptr;
    // A context is kept for later streams only when it was used without error
    // and without threads of its own.
    bool reusable = true;
    ~Contexts()
    {
        // The spares are those of the thread that destroys the stream, which may differ from the
        // thread that made it.
        ZstdSpareContexts* spares = reusable ? zstdSpares() : nullptr;
        if (compress) {
            // The reset clears the level and any unfinished frame, so the next stream starts from
            // defaults. A context that cannot be reset is freed rather than kept.
            if (spares && spares->compress.size() < ZstdSpareContexts::kKept &&
                !ZSTD_isError(ZSTD_CCtx_reset(compress, ZSTD_reset_session_and_parameters)))
                spares->compress.push_back(compress);
            else
                ZSTD_freeCCtx(compress);
        }
        if (decompress) {
            if (spares && spares->decompress.size() < ZstdSpareContexts::kKept &&
                !ZSTD_isError(ZSTD_DCtx_reset(decompress, ZSTD_reset_session_and_parameters)))
                spares->decompress.push_back(decompress);
            else
                ZSTD_freeDCtx(decompress);
        }
    }
};

ZstdStream::ZstdStream(Mode mode)
    : mode_(mode), contexts_(new Contexts), frameComplete_(mode == Compress)
{
    if (mode_ == Decompress) {
        inputChunk_ = ZSTD_DStreamInSize();
        outputChunk_ = ZSTD_DStreamOutSize();
        contexts_->decompress = takeSpare(&ZstdSpareContexts::decompress);
        if (!contexts_->decompress)
            contexts_->decompress = ZSTD_createDCtx();
        // Recording the failure as an error keeps the later calls from using the null context.
        if (!contexts_->decompress)
            error_.store(ZSTD_error_memory_allocation, std::memory_order_release);
    } else {
        inputChunk_ = ZSTD_CStreamInSize();
        outputChunk_ = ZSTD_CStreamOutSize();
        contexts_->compress = takeSpare(&ZstdSpareContexts::compress);
        if (!contexts_->compress)
            contexts_->compress = ZSTD_createCCtx();
        // The level is set for spares too, because their parameters were reset when they were put
        // back.
        if (!contexts_->compress)
            error_.store(ZSTD_error_memory_allocation, std::memory_order_release);
        else
            recordError(ZSTD_CCtx_setParameter(contexts_->compress, ZSTD_c_compressionLevel, level_));
    }
    chunk_.reset(new char[outputChunk_]);
}

// This body runs before contexts_ is destroyed, so the Contexts destructor sees the cleared flag
// and frees the context.
ZstdStream::~ZstdStream()
{
    if (error())
        contexts_->reusable = false;
}

void ZstdStream::setWorkers(int workers)
{
    if (mode_ != Compress || error() || workers <= 0)
        return;
    // A context with threads of its own is not kept: its threads would stay.
    contexts_->reusable = false;
    // A library built without threads refuses: the stream then stays on this thread.
    ZSTD_CCtx_setParameter(contexts_->compress, ZSTD_c_nbWorkers, workers);
}

void ZstdStream::expectInput(int64_t bytes)
{
    if (mode_ != Compress || bytes <= 0)
        return;
    // The worst-case compressed size, slightly more than the input: 1,048,576 bytes give
    // 1,052,672.
    const size_t bound = ZSTD_compressBound(static_cast<size_t>(bytes));
    // Past a gigabyte the buffer grows as it goes (a QByteArray holds less than 2 GiB).
    if (ZSTD_isError(bound) || bound >= static_cast<size_t>(INT32_MAX / 2) ||
        static_cast<int64_t>(bound) <= output_.capacity())
        return;
    output_.reserve(static_cast<int>(bound));
    adviseHugePages(output_.data(), static_cast<int64_t>(bound));
}

void ZstdStream::recordError(size_t code)
{
    if (!ZSTD_isError(code))
        return;
    // The exchange succeeds only while the stored code is still 0, so a later error never replaces
    // the first.
    int expected = 0;
    error_.compare_exchange_strong(expected, static_cast<int>(ZSTD_getErrorCode(code)), std::memory_order_release);
}

void ZstdStream::compress(const QByteArray& input)
{
    compress(input.constData(), input.size());
}

// The length must not be negative, as it is converted to an unsigned size. Output may stay inside
// zstd after this returns; finish brings it out.
void ZstdStream::compress(const char* data, int64_t length)
{
    if (mode_ != Compress || error())
        return;
    size_t offset = 0;
    const size_t total = static_cast<size_t>(length);
    while (offset < total) {
        // With an input chunk of 131,072 bytes, 300,000 bytes go in as 131,072, 131,072 and
        // 37,856.
        const size_t piece = std::min(inputChunk_, total - offset);
        ZSTD_inBuffer in = {data + offset, piece, 0};
        // One call may take only part of the piece when the scratch chunk fills up, so the loop
        // runs until zstd has consumed it all.
        while (in.pos < in.size) {
            ZSTD_outBuffer out = {chunk_.get(), outputChunk_, 0};
            const size_t result = ZSTD_compressStream2(contexts_->compress, &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(result)) {
                recordError(result);
                return;
            }
            output_.append(chunk_.get(), static_cast<int>(out.pos));
        }
        offset += piece;
    }
}

// Without any input this still writes a valid empty frame. In decompress mode or after an error it
// only returns what has been gathered.
QByteArray ZstdStream::finish()
{
    if (mode_ == Compress && !error()) {
        ZSTD_inBuffer in = {nullptr, 0, 0};
        for (;;) {
            ZSTD_outBuffer out = {chunk_.get(), outputChunk_, 0};
            // The result is the number of bytes zstd still holds; the frame is complete only at 0,
            // so the call repeats with an emptied scratch chunk.
            const size_t remaining = ZSTD_compressStream2(contexts_->compress, &out, &in, ZSTD_e_end);
            if (ZSTD_isError(remaining)) {
                recordError(remaining);
                break;
            }
            output_.append(chunk_.get(), static_cast<int>(out.pos));
            if (remaining == 0)
                break;
        }
    }
    // Gives back the unused part of the worst-case room that expectInput reserved.
    output_.squeeze();
    return output_;
}

// The input may be cut at any byte, since the context carries a partial frame over to the next
// call. The result holds the output of all calls so far, not just of this one.
QByteArray ZstdStream::decompress(const QByteArray& input)
{
    if (mode_ == Decompress && !error()) {
        size_t offset = 0;
        const size_t total = static_cast<size_t>(input.size());
        while (offset < total) {
            const size_t piece = std::min(inputChunk_, total - offset);
            ZSTD_inBuffer in = {input.constData() + offset, piece, 0};
            for (;;) {
                ZSTD_outBuffer out = {chunk_.get(), outputChunk_, 0};
                const size_t result = ZSTD_decompressStream(contexts_->decompress, &out, &in);
                if (ZSTD_isError(result)) {
                    recordError(result);
                    output_.squeeze();
                    return output_;
                }
                output_.append(chunk_.get(), static_cast<int>(out.pos));
                frameComplete_ = result == 0;
                // A full output chunk may leave decoded bytes inside zstd.
                if (in.pos == in.size && out.pos < out.size)
                    break;
            }
            offset += piece;
        }
    }
    output_.squeeze();
    return output_;
}

QByteArray ZstdStream::compressed(const QByteArray& input)
{
    ZstdStream stream(Compress);
    stream.compress(input);
    QByteArray result = stream.finish();
    // An empty result can only mean failure, because even empty input compresses to a frame with a
    // header.
    return stream.error() ? QByteArray() : result;
}

// The output is overwritten before the verdict is known: on false it may hold the part decoded
// before the error or the cut.
bool ZstdStream::decompressed(const QByteArray& input, QByteArray* output)
{
    ZstdStream stream(Decompress);
    *output = stream.decompress(input);
    if (input.isEmpty())
        return false;
    return stream.error() == 0 && stream.frameComplete();
}
