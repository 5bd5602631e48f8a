#include "text/storage/CSuperBuffer64.h"

#include "text/storage/FileRewriter.h"
#include "text/storage/GapBuffer.h"
#include "text/storage/HugePages.h"
#include "text/storage/Snapshot64.h"
#include "text/storage/StorageHost.h"
#include "text/storage/TextArrayData.h"

#include <QFileInfo>

CSuperBuffer64::CSuperBuffer64(StorageHost* host, int64_t memoryBlockLimit)
    : CSuperBufferBase(host), data_(new TextArrayData(memoryBlockLimit))
{
}

CSuperBuffer64::~CSuperBuffer64() = default;

char* CSuperBuffer64::insertionBuffer(int64_t count)
{
    dropInsertionBuffer();
    // Only a text that makes a large memory block of its own is worth lending.
    if (count < TextArrayData::kSmallBlockLimit || count > data_->memoryBlockLimit())
        return nullptr;
    std::unique_ptr<GapBuffer<char>> record(new GapBuffer<char>);
    char* bytes = record->insertUnset(0, count);
    if (!bytes)
        return nullptr;
    // Its pages are cleared by several threads at once, not one by one as the caller fills them.
    prefaultPages(bytes, count);
    lent_ = std::move(record);
    lentBytes_ = bytes;
    return bytes;
}

void CSuperBuffer64::dropInsertionBuffer()
{
    lent_.reset();
    lentBytes_ = nullptr;
}

int64_t CSuperBuffer64::maximumLength() const
{
    // File offsets live in 48 bits of a block value.
    return (int64_t(1) << 48) - 1;
}

void CSuperBuffer64::detach()
{
    data_.detach();
}

QString CSuperBuffer64::fileName() const
{
    return data_->fileName();
}

char CSuperBuffer64::charAt(int64_t position) const
{
    return data_->charAt(position);
}

int64_t CSuperBuffer64::getCharRange(char* buffer, int64_t position, int64_t count) const
{
    return data_->getCharRange(buffer, position, count);
}

bool CSuperBuffer64::matchesText(const char* text, int64_t start, int64_t end) const
{
    return data_->matchesText(text, start, end);
}

const char* CSuperBuffer64::rangePointer(int64_t position, int64_t* start, int64_t* end) const
{
    return data_->rangePointer(position, start, end);
}

const char* CSuperBuffer64::block16At(int64_t position) const
{
    return data_->block16At(position, scratch());
}

void CSuperBuffer64::attachFile(const QString& name)
{
    detach();
    data_->setFile(openFile(name));
    saved_ = SavedCopy();
}

std::shared_ptr<TextFile> CSuperBuffer64::openFile(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    auto file = std::make_shared<TextFile>(name);
    if (ownCopies_)
        file->keepOwnCopy(ownCopyFolder_);
    return file;
}

void CSuperBuffer64::keepOwnCopies(const QString& fallbackFolder)
{
    ownCopies_ = true;
    ownCopyFolder_ = fallbackFolder;
    if (const std::shared_ptr<TextFile> file = data_->file())
        file->keepOwnCopy(fallbackFolder);
}

bool CSuperBuffer64::readsOwnCopy() const
{
    const std::shared_ptr<TextFile> file = data_->file();
    return file && file->readsOwnCopy();
}

QString CSuperBuffer64::readError() const
{
    return data_->readError();
}

bool CSuperBuffer64::rangeReadable(int64_t start, int64_t end) const
{
    return data_->readError().isEmpty() || data_->isInMemory(start, end);
}

std::unique_ptr<Snapshot> CSuperBuffer64::createSnapshot() const
{
    if (host() && host()->snapshotsSuppressed())
        return nullptr;
    return std::unique_ptr<Snapshot>(new Snapshot64(data_));
}

bool CSuperBuffer64::moveToScratchFile(int64_t end, int64_t keep, const QString& folder, QString* error)
{
    detach();
    if (!data_->file() || !data_->file()->isScratch()) {
        // Only a text that refers to no file of its own can take a scratch file.
        if (data_->file()) {
            *error = QStringLiteral("The text already reads from \"%1\".").arg(fileName());
            return false;
        }
        std::shared_ptr<TextFile> file = TextFile::createScratch(folder, error);
        if (!file)
            return false;
        data_->setFile(std::move(file));
    }
    if (data_->moveToFile(end, keep) >= 0)
        return true;
    *error = data_->readError();
    if (error->isEmpty())
        *error = QStringLiteral("The temporary file in \"%1\" cannot take more text.").arg(folder);
    return false;
}

bool CSuperBuffer64::applyChange(const TextChange& c)
{
    if (!CSuperBufferBase::applyChange(c))
        return false;
    detach();
    if (c.deletedLength > 0) {
        data_->deleteRange(c.position, c.deletedLength);
        // The oldest text went: its part of a scratch file is free again.
        if (c.position == 0)
            data_->releaseUnusedFile();
    }
    if (c.insertedLength > 0) {
        const ChunkLineEnds* chunk = pendingChunk();
        if (takesChunkBytesFromFile(c)) {
            // The chunk's bytes stay in the file; only its last byte is kept in
            // memory. Chunks whose bytes were converted come with their own bytes.
            const int64_t fileBytes = c.insertedLength - 1;
            data_->insertFileRange(c.position, chunk->chunkStart, fileBytes);
            data_->insertBytes(c.position + fileBytes, 1, &chunk->lastByte);
        } else if (lentBytes_ && c.inserted == lentBytes_ && c.insertedLength == lent_->length() &&
                   data_->adoptBlock(c.position, lent_)) {
            lentBytes_ = nullptr;
        } else {
            data_->insertBytes(c.position, c.insertedLength, c.inserted);
        }
    }
    data_->bumpChangeCounter();
    return true;
}

bool CSuperBuffer64::takesChunkBytesFromFile(const TextChange& c) const
{
    const ChunkLineEnds* chunk = pendingChunk();
    return chunk && data_->file() && static_cast<uint64_t>(c.insertedLength) == chunk->chunkEnd - chunk->chunkStart;
}

void CSuperBuffer64::noteSaved(const QString& path, bool exactCopy)
{
    saved_ = SavedCopy();
    if (!exactCopy || fileName().isEmpty() || !readError().isEmpty())
        return;
    if (QFileInfo(path).absoluteFilePath() != QFileInfo(fileName()).absoluteFilePath())
        return;
    saved_.valid = true;
    saved_.path = path;
    saved_.identity = TextFile::identityOf(path);
    saved_.changeCounter = data_->changeCounter();
}

void CSuperBuffer64::rewritingInPlace(const FileRewriter& rewriter)
{
    // The text and its snapshots share the file: all of them move to the copy.
    const std::shared_ptr<TextFile> file = data_->file();
    if (file && file->identity() == rewriter.original())
        file->moveTo(rewriter.safeCopyPath());
}

int64_t CSuperBuffer64::runAt(int64_t position, int64_t end, bool* fromFile) const
{
    uint64_t offset = 0;
    return data_->runAt(position, end, fromFile, &offset);
}

int64_t CSuperBuffer64::copyFromFile(int64_t position, int64_t count, FileRewriter& rewriter) const
{
    bool fromFile = false;
    uint64_t offset = 0;
    const int64_t run = data_->runAt(position, position + count, &fromFile, &offset);
    const std::shared_ptr<TextFile> file = data_->file();
    if (!fromFile || !file)
        return 0;
    return file->copyTo(static_cast<int64_t>(offset), run, rewriter);
}

bool CSuperBuffer64::rebindsToFile() const
{
    // Only a byte-for-byte save of this very text, untouched since, may become
    // the source: otherwise the text keeps reading the file it was loaded from.
    return saved_.valid && saved_.changeCounter == data_->changeCounter() &&
           TextFile::identityOf(saved_.path) == saved_.identity && saved_.identity.size == length();
}

void CSuperBuffer64::rebindToFile()
{
    const bool rebinds = rebindsToFile();
    saved_ = SavedCopy();
    if (!rebinds)
        return;
    detach();
    data_->mapFileBlocksToTheirPositions();
    data_->setFile(openFile(fileName()));
}
