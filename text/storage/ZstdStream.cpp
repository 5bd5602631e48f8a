#include "text/storage/ZstdStream.h"

#include <zstd.h>
#include <zstd_errors.h>

struct ZstdStream::Contexts {
    ZSTD_CCtx* compress = nullptr;
    ZSTD_DCtx* decompress = nullptr;
    ~Contexts()
    {
        ZSTD_freeCCtx(compress);
        ZSTD_freeDCtx(decompress);
    }
};

ZstdStream::ZstdStream(Mode mode)
    : mode_(mode), contexts_(new Contexts), frameComplete_(mode == Compress)
{
    if (mode_ == Decompress) {
        inputChunk_ = ZSTD_DStreamInSize();
        outputChunk_ = ZSTD_DStreamOutSize();
        contexts_->decompress = ZSTD_createDCtx();
        if (!contexts_->decompress)
            error_.store(ZSTD_error_memory_allocation, std::memory_order_release);
    } else {
        inputChunk_ = ZSTD_CStreamInSize();
        outputChunk_ = ZSTD_CStreamOutSize();
        contexts_->compress = ZSTD_createCCtx();
        if (!contexts_->compress)
            error_.store(ZSTD_error_memory_allocation, std::memory_order_release);
        else
            recordError(ZSTD_CCtx_setParameter(contexts_->compress, ZSTD_c_compressionLevel, level_));
    }
    chunk_.reset(new char[outputChunk_]);
}

ZstdStream::~ZstdStream() = default;

void ZstdStream::recordError(size_t code)
{
    if (!ZSTD_isError(code))
        return;
    int expected = 0;
    error_.compare_exchange_strong(expected, static_cast<int>(ZSTD_getErrorCode(code)), std::memory_order_release);
}

void ZstdStream::compress(const QByteArray& input)
{
    compress(input.constData(), input.size());
}

void ZstdStream::compress(const char* data, int64_t length)
{
    if (mode_ != Compress || error())
        return;
    size_t offset = 0;
    const size_t total = static_cast<size_t>(length);
    while (offset < total) {
        const size_t piece = std::min(inputChunk_, total - offset);
        ZSTD_inBuffer in = {data + offset, piece, 0};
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

QByteArray ZstdStream::finish()
{
    if (mode_ == Compress && !error()) {
        ZSTD_inBuffer in = {nullptr, 0, 0};
        for (;;) {
            ZSTD_outBuffer out = {chunk_.get(), outputChunk_, 0};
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
    output_.squeeze();
    return output_;
}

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
    return stream.error() ? QByteArray() : result;
}

bool ZstdStream::decompressed(const QByteArray& input, QByteArray* output)
{
    ZstdStream stream(Decompress);
    *output = stream.decompress(input);
    if (input.isEmpty())
        return false;
    return stream.error() == 0 && stream.frameComplete();
}
