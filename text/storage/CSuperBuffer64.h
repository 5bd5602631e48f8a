#pragma once

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/TextArrayData.h"
#include "text/storage/TextFile.h"

#include <QExplicitlySharedDataPointer>

#include <memory>

template <typename T>
class GapBuffer;

// The text storage for huge files: most of a loaded file stays on disk as
// file blocks (see TextArrayData), edited and small pieces live in memory.
// Shares its data with snapshots and copies it before writing while shared.
// After the document was saved over its own file, byte for byte, the file
// blocks can be re-pointed at the new file (rebindToFile); after any other
// save the text keeps reading its original source.
class CSuperBuffer64 final : public CSuperBufferBase {
public:
    // memoryBlockLimit: see TextArrayData; only tests pass another.
    explicit CSuperBuffer64(StorageHost* host, int64_t memoryBlockLimit = TextArrayData::kLargestMemoryBlock);
    ~CSuperBuffer64() override;

    bool applyChange(const TextChange& change) override;
    bool rebindsToFile() const override;
    void rebindToFile() override;
    QString fileName() const override;
    char charAt(int64_t position) const override;
    int64_t getCharRange(char* buffer, int64_t position, int64_t count) const override;
    bool matchesText(const char* text, int64_t start, int64_t end) const override;
    const char* rangePointer(int64_t position, int64_t* start, int64_t* end) const override;
    const char* block16At(int64_t position) const override;
    void attachFile(const QString& name) override;
    std::unique_ptr<Snapshot> createSnapshot() const override;
    QString readError() const override;
    bool rangeReadable(int64_t start, int64_t end) const override;
    void noteSaved(const QString& path, bool exactCopy) override;
    void rewritingInPlace(const FileRewriter& rewriter) override;
    int64_t runAt(int64_t position, int64_t end, bool* fromFile) const override;
    int64_t copyFromFile(int64_t position, int64_t count, FileRewriter& rewriter) const override;
    char* insertionBuffer(int64_t count) override;
    void dropInsertionBuffer() override;
    int64_t maximumLength() const override;

    const TextArrayData& data() const { return *data_; }
    // The bytes before end that are held in memory (see TextArrayData).
    int64_t memoryBytesBefore(int64_t end) const { return data_->memoryBytesBefore(end); }
    // Moves the oldest memory blocks before end into a scratch file, made in
    // folder on first use, until at most keep of their bytes stay in memory.
    // False, with *error set, when the file cannot be made or written.
    bool moveToScratchFile(int64_t end, int64_t keep, const QString& folder, QString* error);
    // Every file the text is bound to from now on is copied into a file of
    // the text's own (TextFile::keepOwnCopy), the one it reads now too.
    void keepOwnCopies(const QString& fallbackFolder);
    // True once the text reads its file from its own copy.
    bool readsOwnCopy() const;

protected:
    bool takesChunkBytesFromFile(const TextChange& change) const override;

private:
    void detach();
    std::shared_ptr<TextFile> openFile(const QString& name) const;

    QExplicitlySharedDataPointer<TextArrayData> data_;
    // The insertion buffer lent out, and its bytes.
    std::unique_ptr<GapBuffer<char>> lent_;
    char* lentBytes_ = nullptr;
    struct SavedCopy {
        bool valid = false;
        QString path;
        TextFile::Identity identity;
        uint64_t changeCounter = 0;
    } saved_;
    bool ownCopies_ = false;
    QString ownCopyFolder_;
};
