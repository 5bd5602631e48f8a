#pragma once

#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBufferBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

class CSuperBuffer64;

// Shared helpers of the storage tests.
namespace StorageTest {

// Line starts of a text by a plain byte walk: the reference for every index.
std::vector<int64_t> lineStartsOf(const QByteArray& text);

// Replaces deleted bytes at position by text, the way the document model does.
bool edit(CSuperBufferBase& storage, int64_t position, int64_t deleted, const QByteArray& text);

QByteArray contents(const CSuperBufferBase& storage);

// Binds storage to the file at path (holding text) as the loader does: chunk
// by chunk, each a file block and its last byte in memory.
bool loadInChunks(CSuperBuffer64& storage, const QString& path, const QByteArray& text, int chunkSize);

// Checks bytes, line starts, line lookups and per-line tables against text.
::testing::AssertionResult matches(CSuperBufferBase& storage, const QByteArray& text, BasicStorageHost* host = nullptr);

// A deterministic text of printable bytes with CR, LF and CR LF line ends.
QByteArray randomText(uint32_t& seed, int length);

// Lets files grow to `bytes` only while it lives (writes past it fail with
// EFBIG instead of raising SIGXFSZ): a real failing write, also as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// The names in a folder, hidden ones too, sorted.
QStringList namesIn(const QString& folder);

} // namespace StorageTest
