/*
 * Builds and tears down a text document and carries its storage access, saving, codec changes and
 * watcher calls. Reads go straight to storage_, clamped or bounds-checked where a caller may ask
 * outside the text. A change of storage or codec sits between pauseTasks and resumeTasks, because
 * background tasks read both without a lock. A failed read, once checkReadError meets it, latches
 * a flag that makes the text read-only and sends one event. Watchers are reached in two ways:
 * forEachWatcher calls them without holding the list lock, while postRangeEvent, which workers
 * also use, holds it throughout.
 */
#include "text/document/Document.h"

#include "text/document/BackgroundSearch.h"

#include "app/Tovik.h"
#include "text/document/CodecAdapter.h"
#include "text/document/CodecLookup.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/LexingSteps.h"
#include "text/document/MatchScanner.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/regex/MatchRegion.h"
#include "text/storage/AttributeLayer.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/LineMarkers.h"
#include "text/storage/LinePartition.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/MarginTexts.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/Snapshot.h"
#include "text/storage/TextArrayData.h"
#include "text/storage/TimestampLayer.h"
#include "text/storage/UndoHistory.h"
#include "text/storage/UndoModel.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

// A TaskRecord takes a plain function and a number, so these adapters lead from a record back to
// the member that does the work. Only the scanner adapter uses the number, as its slot.
bool runLexerBody(Document& document, int)
{
    return document.runLexerTask();
}
bool runCompleteBody(Document& document, int)
{
    return document.runCompleteTask();
}
bool runFoldBody(Document& document, int)
{
    return document.runFoldTask();
}
bool runOutlineBody(Document& document, int)
{
    return document.runOutlineTask();
}
bool runScannerBody(Document& document, int slot)
{
    return document.runMatchScanner(slot);
}

// Keeps the pool between 2 and 8 threads: an ideal count of 1 gives 2, 6 stays 6 and 32 gives 8. A
// count that Qt cannot determine also ends at 2.
int poolThreadLimit()
{
    return std::max(2, std::min(8, QThread::idealThreadCount()));
}

} // namespace

// The helpers made here receive this while the document is still half built. Until storage_ is
// set, length() and charAt() would go through an empty pointer, so the constructors of the codec
// adapter, undo history and storage must not read the text.
Document::Document()
    : markers_(new LineMarkers), marginTexts_(new MarginTexts), eolMode_(Tovik::LF)
{
    installSubjectSource(matchContext_, this);
    matchContext_.keepRegion = 1;
    matchContext_.region = threadMatchRegion();
    // INT64_MIN lies below every position in a text, so neither record can be taken for a change
    // at a real place, such as one at position 0.
    currentChange_.position = INT64_MIN;
    pendingChange_.position = INT64_MIN;
    codecAdapter_.reset(new CodecAdapter(this));
    undoHistory_.reset(new UndoHistory(this));
    lineStates_.reset(new LineStateFlags(5));
    // A document starts on the smaller storage; setStorageKind exchanges it when a huge text is to
    // be loaded.
    storage_.reset(new CSuperBuffer32(this));
    decorations_.reset(new DecorationLayers(this));
    threadPool_.reset(new QThreadPool);
    threadPool_->setMaxThreadCount(poolThreadLimit());
    scannerTasks_.resize(kScannerSlots);
    for (int slot = kScannerSlots - 1; slot >= 0; --slot)
        scannerTasks_[static_cast<size_t>(slot)].reset(new TaskRecord(runScannerBody, slot));
    lexerTask_.reset(new TaskRecord(runLexerBody, 0));
    completeTask_.reset(new TaskRecord(runCompleteBody, 0));
    foldTask_.reset(new TaskRecord(runFoldBody, 0));
    outlineTask_.reset(new TaskRecord(runOutlineBody, 0));
    // Each scanner keeps a raw pointer to the task record of its own slot, so the records must
    // exist before this loop runs.
    matchScanners_.resize(kScannerSlots);
    for (int slot = kScannerSlots - 1; slot >= 0; --slot)
        matchScanners_[static_cast<size_t>(slot)].reset(
            new MatchScanner(this, scannerTasks_[static_cast<size_t>(slot)].get(), slot));
    changeCounter_.store(0);
    runningTasks_.store(0);
    multiChange_.reset(new SciTextMultiChangeEvent);
}

// Order matters here: watchers hear of the end while every member still exists, then the tasks
// stop, and only after that do the members go.
Document::~Document()
{
    // This search runs on a thread of its own, outside threadPool_, so none of the waits further
    // down would cover it.
    backgroundSearch_.reset();
    dropLanguage();
    forEachWatcher([this](DocWatcher* watcher) { watcher->documentDestroyed(this); });
    // The scanners read the storage and the layers: they stop before anything goes.
    outlineTask_->cancelAndWait();
    foldTask_->cancelAndWait();
    completeTask_->cancelAndWait();
    lexerTask_->cancelAndWait();
    for (auto& task : scannerTasks_)
        task->cancelAndWait();
    // The task records are declared after the pool and would therefore be destroyed before it.
    // Emptying and draining the pool here makes sure that no pool thread still runs one of them
    // when that happens.
    threadPool_->clear();
    threadPool_->waitForDone();
    threadPool_.reset();
}

// ---- Storage and bytes ----------------------------------------------------------

void Document::setStorageKind(bool huge)
{
    // Only the file name and the line index setting pass to the new storage; bytes held by the old
    // one are not copied. Both are read before the reset because they live in the object that it
    // destroys.
    const bool paused = pauseTasks();
    const QString name = storage_->fileName();
    const bool lineIndex = storage_->lineIndexEnabled();
    storage_.reset();
    storage_ = makeStorage(huge);
    storage_->attachFile(name);
    storage_->setLineIndexEnabled(lineIndex);
    // A read error belonged to the storage just dropped. Without this the document would stay
    // read-only over a storage that never failed.
    clearReadError();
    resumeTasks(paused);
}

bool Document::isHugeStorage() const
{
    // The storage's dynamic type is the only record of its kind; no separate flag has to be kept
    // in step.
    return dynamic_cast<CSuperBuffer64*>(storage_.get()) != nullptr;
}

void Document::attachFile(const QString& name)
{
    const bool paused = pauseTasks();
    storage_->attachFile(name);
    resumeTasks(paused);
}

void Document::keepOwnCopyOfFile(std::function<QString()> folder)
{
    // The folder function is kept for later, but a huge storage already in place needs the answer
    // now. An empty function yields an empty path; with the smaller storage nothing more happens
    // at this point.
    ownCopyFolder_ = std::move(folder);
    if (auto* storage = dynamic_cast<CSuperBuffer64*>(storage_.get()))
        storage->keepOwnCopies(ownCopyFolder_ ? ownCopyFolder_() : QString());
}

bool Document::readsOwnCopyOfFile() const
{
    auto* storage = dynamic_cast<CSuperBuffer64*>(storage_.get());
    return storage && storage->readsOwnCopy();
}

void Document::resetLineIndex()
{
    // A fresh storage of the same kind has a fresh, exact line index; the text
    // is streamed in afterwards, so only an empty text may be reset.
    if (length() != 0)
        return;
    const bool paused = pauseTasks();
    const bool lineIndex = storage_->lineIndexEnabled();
    // Has to be asked before the reset: on an empty storage_ the cast gives null, and a huge
    // document would silently come back with the smaller storage.
    const bool huge = isHugeStorage();
    storage_.reset();
    storage_ = makeStorage(huge);
    storage_->setLineIndexEnabled(lineIndex);
    // Unlike setStorageKind, this leaves the new storage without a file name.
    storage_->attachFile(QString());
    clearReadError();
    resumeTasks(paused);
}

QString Document::readError() const
{
    if (!checkReadError())
        return QString();
    SpinLockGuard guard(readErrorLock_);
    return readError_;
}

// The first failure wins and stays until clearReadError. Later calls return at the atomic flag
// without asking the storage, which keeps the frequent check cheap.
bool Document::checkReadError() const
{
    if (readFailed_.load(std::memory_order_acquire))
        return true;
    const QString error = storage_->readError();
    if (error.isEmpty())
        return false;
    {
        SpinLockGuard guard(readErrorLock_);
        // Another thread may have latched the failure between the first test and this lock.
        // Leaving here keeps its message and stops a second event from going out.
        if (readFailed_.load(std::memory_order_acquire))
            return true;
        // The message is written before the flag is released, so a thread that sees the flag set
        // finds the message complete.
        readError_ = error;
        readFailed_.store(true, std::memory_order_release);
    }
    // Posted after the spin lock is given up: a watcher that calls readError() from its rangeEvent
    // asks for that same lock.
    postRangeEvent(QSharedPointer<QEvent>(new SciDocumentNoticeEvent(
        SciEventType::ReadError,
        QStringLiteral("The file under this text can no longer be read as it was (%1). The text is read-only "
                       "until it is loaded again.")
            .arg(error))));
    return true;
}

void Document::clearReadError()
{
    SpinLockGuard guard(readErrorLock_);
    readError_.clear();
    readFailed_.store(false, std::memory_order_release);
}

int64_t Document::length() const
{
    return storage_->length();
}

char Document::charAt(int64_t position) const
{
    // Positions outside the text read as 0, which a caller cannot tell from a NUL byte stored in
    // it.
    if (position < 0 || position >= storage_->length())
        return 0;
    return storage_->charAt(position);
}

// Passes the range on unclamped, in contrast to textBytes: the caller must keep it inside the text
// and supply a buffer of at least length bytes.
void Document::getCharRange(char* buffer, int64_t position, int64_t length) const
{
    storage_->getCharRange(buffer, position, length);
}

QByteArray Document::textBytes(int64_t start, int64_t length) const
{
    const int64_t total = storage_->length();
    // Clamps instead of failing, and a negative length means up to the end. With 100 bytes of
    // text, start 90 and length 50 give the last 10 bytes, and start 200 gives an empty array.
    start = std::max<int64_t>(0, std::min(start, total));
    if (length < 0 || length > total - start)
        length = total - start;
    // QByteArray is sized by an int here, so a longer range is cut short without notice; callers
    // that need more have to read in pieces.
    length = std::min<int64_t>(length, INT32_MAX - 64);
    QByteArray bytes(static_cast<int>(length), Qt::Uninitialized);
    if (length > 0)
        storage_->getCharRange(bytes.data(), start, length);
    return bytes;
}

// Hands out the storage's whole piece; the requested end plays no part, so the caller must compare
// pieceEnd with its own end. The overload below bounds the run instead.
const char* Document::rangePointer(int64_t start, int64_t, int64_t* pieceStart, int64_t* pieceEnd) const
{
    return storage_->rangePointer(start, pieceStart, pieceEnd);
}

const char* Document::rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const
{
    if (position < 0 || position >= storage_->length())
        return nullptr;
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    const char* piece = storage_->rangePointer(position, &pieceStart, &pieceEnd);
    if (!piece)
        return nullptr;
    // Matchers look over the whole run they are given (for line ends, for
    // valid UTF-8) each time it changes, and the runs of a gap buffer are half
    // the text: runs of a bounded size keep that work, and so the wait of the
    // next keystroke for a running scanner, small.
    const int64_t blockStart = position - position % kSubjectRun;
    *runStart = std::max(pieceStart, blockStart);
    *runEnd = std::min(pieceEnd, blockStart + kSubjectRun);
    // The pointer moves along with the run's start. With a piece of [0, 400000) and position
    // 300000, the block begins at 262144, so the run is [262144, 400000) and the pointer is piece
    // + 262144.
    return piece + (*runStart - pieceStart);
}

const uint64_t* Document::runsVersion() const
{
    return TextArrayData::threadBufferRefills();
}

int64_t Document::charBoundaryBefore(int64_t position) const
{
    return codecAdapter_->headOfCharacter(position);
}

bool Document::appendLoadedChunk(int64_t fileOffset, bool firstFlag, bool lastFlag, const QByteArray& chunk,
                                 const QByteArray& lineEnds)
{
    if (chunk.isEmpty())
        return false;
    // The record covers [fileOffset, fileOffset + size) of the file: a chunk of 500 bytes at 1000
    // gives 1000 to 1500. It is handed over only when line ends came with the chunk.
    std::unique_ptr<ChunkLineEnds> record(new ChunkLineEnds);
    record->chunkStart = static_cast<uint64_t>(fileOffset);
    record->chunkEnd = static_cast<uint64_t>(fileOffset + chunk.size());
    record->firstByte = firstFlag ? chunk.front() : 0;
    record->lastByte = lastFlag ? chunk.back() : 0;
    record->compressedLineEnds = lineEnds;
    if (!lineEnds.isEmpty())
        storage_->setPendingChunk(std::move(record));
    // The file's own text is no edit: a view that shows it read-only still
    // fills, and a load that collects no undo keeps the text at its save point.
    struct LoadScope {
        // The destructor restores all three states on every way out, including a refused insert,
        // so a pending chunk can never be applied to a later, unrelated insert.
        Document& document;
        const bool readOnly;
        const bool suspended;
        ~LoadScope()
        {
            document.readOnly_ = readOnly;
            document.undoHistory_->setSuspended(suspended);
            document.storage_->clearPendingChunk();
        }
    } scope{*this, readOnly_, undoHistory_->isSuspended()};
    // Lifts only the caller's own flag. After a failed read isReadOnly() remains true.
    readOnly_ = false;
    if (!undoHistory_->isCollecting())
        undoHistory_->setSuspended(true);
    return insertBytes(length(), chunk.constData(), chunk.size());
}

std::unique_ptr<Snapshot> Document::createSnapshot() const
{
    // The storage may give no snapshot, and callers must expect null. It deals in bytes only, so
    // the codec is added here.
    std::unique_ptr<Snapshot> snapshot = storage_->createSnapshot();
    if (snapshot)
        snapshot->setCodec(textCodec());
    return snapshot;
}

int64_t Document::firstUnencodablePosition(QTextCodec* target, int64_t start, int64_t end) const
{
    QTextCodec* source = textCodec();
    // Writing in the text's own encoding needs no conversion, so nothing can be lost. A null
    // target also counts as no conversion, which writeFile relies on.
    if (!target || target == source || target->name() == source->name())
        return -1;
    start = std::max<int64_t>(0, start);
    end = std::min(end, length());
    // Pieces start on character heads, so each decodes on its own.
    constexpr int64_t kPiece = 1 << 20;
    std::string piece;
    for (int64_t position = start; position < end;) {
        int64_t stop = std::min(end, position + kPiece);
        // Pulls the cut back to a character's head: if a three-byte character starts at 1048575,
        // the piece ends there rather than at 1048576. The lower bound of position + 1 keeps the
        // loop moving when that head is not past position.
        if (stop < end)
            stop = std::max(position + 1, codecAdapter_->headOfCharacter(stop));
        piece.resize(static_cast<size_t>(stop - position));
        storage_->getCharRange(&piece[0], position, stop - position);
        QTextCodec::ConverterState decodeState;
        const QString text = source->toUnicode(piece.data(), static_cast<int>(piece.size()), &decodeState);
        QTextCodec::ConverterState encodeState;
        const QByteArray encoded = target->fromUnicode(text.constData(), text.size(), &encodeState);
        // The invalid counts alone are not enough, as a codec may substitute a character without
        // counting it; decoding the result again and comparing shows that too. Leftover bytes mean
        // the piece ends within a character.
        const bool lossless = decodeState.invalidChars == 0 && decodeState.remainingChars == 0 &&
                              encodeState.invalidChars == 0 && target->toUnicode(encoded) == text;
        if (!lossless) {
            // Find the character that does not come back.
            for (int64_t p = position; p < stop;) {
                // At least one byte is taken, so a length of 0 cannot stall the walk. CR and LF
                // are tested apart.
                const int n = std::max(1, characterLength(p, false));
                const std::string one = textRange(p, p + n);
                QTextCodec::ConverterState d;
                const QString ch = source->toUnicode(one.data(), static_cast<int>(one.size()), &d);
                QTextCodec::ConverterState e;
                const QByteArray out = target->fromUnicode(ch.constData(), ch.size(), &e);
                if (d.invalidChars || d.remainingChars || e.invalidChars || target->toUnicode(out) != ch)
                    return p;
                p += n;
            }
            // The piece failed as a whole although each character passed alone, so its start is
            // reported as the nearest known place.
            return position;
        }
        position = stop;
    }
    return -1;
}

QString Document::writeFile(const QString& fileName, bool writeByteOrderMark, QTextCodec* codec, int64_t start,
                            int64_t end, bool acceptLoss) const
{
    // Bytes that could not be read must never be written as if they were the text.
    if (checkReadError())
        return readError();
    if (!acceptLoss) {
        // codec may be null, but then the result is -1 and the message below, which needs the
        // codec's name, is not built.
        const int64_t lost = firstUnencodablePosition(codec, start, end);
        if (lost >= 0)
            return QStringLiteral("The text at position %1 cannot be written in the encoding %2; nothing was saved.")
                .arg(lost)
                .arg(QString::fromLatin1(codec->name()));
    }
    if (QFileInfo::exists(fileName)) {
        // Writing over the old file in place could leave it half written when
        // the write fails; a save is only made through a new file beside it.
        QTemporaryFile probe(QFileInfo(fileName).absolutePath() + QStringLiteral("/.save-XXXXXX"));
        if (!probe.open())
            return QStringLiteral("The folder of %1 does not allow a safe save (no new file can be made beside it); "
                                  "the file was not changed.")
                .arg(fileName);
    }
    RangeWriter writer(*storage_, textCodec());
    const QString written = writer.write(fileName, writeByteOrderMark, codec, start, end);
    // Writing reads the text, so a failure can first show up during it; such an error takes
    // precedence over the writer's own result.
    if (checkReadError())
        return readError();
    return written;
}

// ---- StorageHost ------------------------------------------------------------------

bool Document::recordsUndo() const
{
    // Also answers false before the constructor has made the history.
    return undoHistory_ && undoHistory_->isCollecting();
}

void Document::notifyRange(int type, int64_t start, int64_t end)
{
    if (type == SciEventType::AnsiStyleChange)
        notifyAttributesChanged(start, end);
    else
        postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(type, start, end)));
}

QString Document::dateFormat(int index) const
{
    if (index < 0 || index > 1)
        return QString();
    return QString::fromUtf8(timestampFormats_[index]);
}

bool Document::activeSelection(QByteArray* serialized, bool* storeEmpty) const
{
    DocWatcher* watcher = activeWatcher();
    // Without a watcher, or with one that has no selection, the result is false.
    return watcher && watcher->serializedSelection(serialized, storeEmpty);
}

// ---- Codec ------------------------------------------------------------------------

const CodecDescriptor* Document::codecDescriptor() const
{
    return codecAdapter_->codecDescriptor();
}

bool Document::setCodecDescriptor(const CodecDescriptor* descriptor)
{
    // Null and the descriptor already in use are turned away first, so setting the same codec
    // again never stops the background tasks.
    if (!descriptor || descriptor == codecAdapter_->codecDescriptor())
        return false;
    const bool paused = pauseTasks();
    const bool changed = codecAdapter_->setCodecDescriptor(descriptor);
    resumeTasks(paused);
    return changed;
}

QTextCodec* Document::textCodec() const
{
    return codecAdapter_->textCodec();
}

// ---- Watchers ---------------------------------------------------------------------

bool Document::addWatcher(DocWatcher* watcher)
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    // A watcher is listed once at most, so one removeWatcher call is enough to end all its calls.
    if (!watcher || std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end())
        return false;
    watchers_.push_back(watcher);
    return true;
}

bool Document::removeWatcher(DocWatcher* watcher)
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (it == watchers_.end())
        return false;
    watchers_.erase(it);
    return true;
}

bool Document::hasWatcher(DocWatcher* watcher) const
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    return std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end();
}

std::vector<DocWatcher*> Document::watchers() const
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    return watchers_;
}

// The first watcher that calls itself active wins. When none does, the oldest one stands in, so
// the result is null only for an empty list.
DocWatcher* Document::activeWatcher() const
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    for (DocWatcher* watcher : watchers_) {
        if (watcher->isActive())
            return watcher;
    }
    return watchers_.empty() ? nullptr : watchers_.front();
}

void Document::forEachWatcher(const std::function<void(DocWatcher*)>& f)
{
    // Only the GUI thread changes the list, so a copy stays true between
    // calls except for what a watcher itself does from its call.
    for (DocWatcher* watcher : watchers()) {
        // Skips a watcher that an earlier call removed and that may be gone by now. One added
        // meanwhile is not in the copy and waits for the next event.
        if (hasWatcher(watcher))
            f(watcher);
    }
}

void Document::postDocumentEvent(const QSharedPointer<QEvent>& event)
{
    forEachWatcher([&](DocWatcher* watcher) { watcher->documentEvent(event); });
}

void Document::postRangeEvent(const QSharedPointer<QEvent>& event) const
{
    std::lock_guard<std::recursive_mutex> lock(watchersLock_);
    // The lock is recursive, so a watcher can change the list from within its own call. The loop
    // therefore walks a copy and looks each entry up in the live list before using it.
    const std::vector<DocWatcher*> watchers = watchers_;
    for (DocWatcher* watcher : watchers) {
        if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end())
            watcher->rangeEvent(event);
    }
}

void Document::restyleRange(int64_t start, int64_t end, bool shown)
{
    // The passes built on the old styles are invalidated before watchers hear of the change. This
    // and the last step also run when shown is false; only the repaint event is left out.
    invalidateLanguagePasses(start, end);
    // A relex that wrote the words the view already drew (a typed letter in
    // plain text) would only repaint the same pixels once more.
    if (shown)
        postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::ScopeChange, start, end)));
    LexingSteps::restyled(*this, start, end);
}

void Document::notifyAttributesChanged(int64_t start, int64_t end)
{
    postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::AnsiStyleChange, start, end)));
}

void Document::notifyFoldChanged()
{
    postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::FoldChange)));
}

void Document::notifyOutlineChanged()
{
    postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::OutlineChange)));
}

void Document::notifyRegionsChanged()
{
    postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::PairChange)));
}

void Document::notifyDecorationChanged(int64_t start, int64_t end)
{
    postRangeEvent(QSharedPointer<QEvent>(new SciSchemeChangeEvent(SciEventType::DecorationChange, start, end)));
}

void Document::notifyHighlight(int kind)
{
    // Zero means nothing to send. Kind 1 is posted only while notification bit 12 is set;
    // otherwise it falls through to zero, as does any kind other than 0, 1 and 2.
    int type = 0;
    if (kind == 2)
        type = SciEventType::HighlightFound;
    else if (kind == 1 && testNotificationBits(uint64_t(1) << 12))
        type = SciEventType::HighlightMarked;
    else if (kind == 0)
        type = SciEventType::HighlightWordUnderCaret;
    if (type)
        postRangeEvent(QSharedPointer<QEvent>(new SciHighlightEvent(type)));
}
