/*
 * Keeps the undo history of one document as a list of stored records with a current index and a
 * save point. beginAction opens an action, recordChange adds changes to it while the storage still
 * holds the old text, and the outermost endAction merges it into the last entry or stores it. A
 * replay decodes one entry with prepareReplay and puts it back with finishReplay, which moves the
 * current index. A large record is made on another thread, so code that needs an entry's data
 * calls settle first.
 */
#include "text/storage/UndoHistory.h"

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/HugePages.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/StorageHost.h"
#include "text/storage/TextChange.h"
#include "text/storage/UndoAction.h"
#include "text/storage/UndoModel.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace {
// An id is an index into names, so names are only ever appended: removing or moving one would
// rename actions already stored under its id. The mutex guards the list, which every history
// shares.
struct NameTable {
    std::mutex mutex;
    std::vector<QByteArray> names;
};

NameTable& nameTable()
{
    static NameTable table;
    return table;
}

int64_t systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

int UndoHistory::nameId(const QByteArray& name)
{
    if (name.isEmpty())
        return -1;
    NameTable& table = nameTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (size_t id = 0; id < table.names.size(); ++id)
        if (table.names[id] == name)
            return static_cast<int>(id);
    // Ids are nine bits wide and 511 means "no name": a full table refuses
    // new names instead of handing out an id that another name has.
    if (table.names.size() >= UndoAction::kNoName)
        return -1;
    table.names.push_back(name);
    return static_cast<int>(table.names.size() - 1);
}

QByteArray UndoHistory::nameOf(int id)
{
    NameTable& table = nameTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return id >= 0 && static_cast<size_t>(id) < table.names.size() ? table.names[static_cast<size_t>(id)] : QByteArray();
}

int64_t UndoHistory::baseTime()
{
    static const int64_t base = QDateTime::currentMSecsSinceEpoch();
    return base;
}

UndoHistory::UndoHistory(StorageHost* document)
    : document_(document)
    , clock_(systemClock)
{
}

// A closed text does not wait for the record of its last large command.
UndoHistory::~UndoHistory()
{
    abandonPending();
}

// Asks the thread to stop, waits until it is done and throws its result away. The entry is left
// without data, so this suits only callers that are dropping the entries: clear and the
// destructor.
void UndoHistory::abandonPending()
{
    if (pendingIndex_ < 0)
        return;
    pendingAbandoned_->store(true, std::memory_order_relaxed);
    pendingRecord_.wait();
    pendingRecord_ = std::future<StoredUndoRecord>();
    entries_[static_cast<size_t>(pendingIndex_)].data.clear();
    pendingIndex_ = -1;
}

// With both the current index and the save point at -1, an emptied history counts as saved;
// clearKeepingModified overrides that afterwards. lastSerial_ runs on, so serials from before are
// not handed out again.
void UndoHistory::clear()
{
    abandonPending();
    open_.reset();
    entries_.clear();
    serials_.clear();
    currentIndex_ = -1;
    depth_ = 0;
    savePoint_ = -1;
    continuing_ = false;
}

bool UndoHistory::beginAction(const char* name)
{
    // Such a call does not count towards the depth, and endAction skips its part under the same
    // test, so neither flag may change while a group is open.
    if (suspended_ || !collecting_)
        return true;
    bool named = true;
    if (depth_ == 0) {
        open_.reset(new UndoAction);
        bool storeEmpty = false;
        if (document_)
            document_->activeSelection(&open_->selectionBefore, &storeEmpty);
    }
    if (open_->nameId() == UndoAction::kNoName && name && *name) {
        const int id = nameId(QByteArray(name));
        if (id >= 0)
            open_->setNameId(static_cast<uint32_t>(id));
        else
            named = false;
    }
    ++depth_;
    return named;
}

bool UndoHistory::continueLastAction()
{
    // Changing the saved entry in place would alter the text while the index still equals the save
    // point, so the document would wrongly count as saved.
    if (suspended_ || !collecting_ || depth_ != 0 || entries_.empty() || currentIndex_ != entryCount() - 1
        || currentIndex_ == savePoint_)
        return false;
    settle();
    auto action = std::make_unique<UndoAction>();
    if (!entries_.back().decode(*action))
        return false;
    open_ = std::move(action);
    continuing_ = true;
    ++depth_;
    return true;
}

void UndoHistory::recordChangedLines(UndoAction& action, const TextChange& c)
{
    const LineStateFlags* states = document_ ? document_->lineStates() : nullptr;
    const int64_t first = std::max<int64_t>(0, c.joinsLineEnd ? c.firstLine - 1 : c.firstLine);
    for (int64_t line = first; line <= c.lastLine; ++line) {
        if (states && states->array().hasBits(line, LineStateFlags::ChangedSinceSave))
            continue;
        ++action.pendingLineCount;
        action.lines.append(line - action.lineDelta);
    }
}

bool UndoHistory::recordChange(const TextChange& c)
{
    readFailed_ = false;
    lastDeletedOffset_ = -1;
    if (suspended_ || (c.insertedLength <= 0 && c.deletedLength <= 0))
        return false;
    if (!collecting_) {
        // An edit the history does not hold takes the text away from every
        // state it describes, the saved one too: the text stays modified
        // until the next save, or closing it would not ask to save.
        savePoint_ = kUnreachableSavePoint;
        return false;
    }
    if (!open_)
        return false;
    CSuperBufferBase* storage = document_ ? document_->storage() : nullptr;
    if (!storage)
        return false;
    if (!canHold(c))
        return false;
    UndoAction& a = *open_;
    // Minutes stay unset only until the first change, so the redo entries are dropped here and not
    // in beginAction: a group that changes nothing leaves them alone.
    if (a.minutes() == UndoAction::kMinutesUnset) {
        if (currentIndex_ + 1 < entryCount()) {
            // A record still being made is addressed by index, and erasing its entry first would
            // leave settle writing to a slot that is gone.
            settle();
            entries_.erase(entries_.begin() + (currentIndex_ + 1), entries_.end());
            serials_.erase(serials_.begin() + (currentIndex_ + 1), serials_.end());
            if (!entries_.empty())
                entries_.back().setMergeable(false);
        }
        // -1 would read as "everything undone" and make that state look saved.
        if (currentIndex_ < savePoint_)
            savePoint_ = kUnreachableSavePoint;
        // Whole minutes since the base time, cut to 20 bits: 150000 ms gives 2, and the count
        // starts over after 1048576 minutes.
        a.setMinutes(static_cast<uint32_t>((clock_() - baseTime()) / 60000) & 0xFFFFF);
    }
    // An action opened again has written every change: the next starts anew.
    const bool contiguous = a.changeCount > 0 && a.insertedLengths.repeats() != 0
                            && c.position == a.positions.previous() + a.insertedLengths.pending();
    // A change that starts where the last entry's inserted text ends extends that entry. After
    // typing one character at 10, another at 11 matches 10 + 1 and makes the inserted length 2.
    if (contiguous) {
        a.insertedLengths.addToPending(c.insertedLength);
        if (c.deletedLength > 0) {
            const int64_t oldDeleted = a.deletedLengths.pending();
            const int64_t offset = a.textOffsets.previous();
            // The entry's bytes must end the deleted text to grow in place; an
            // entry that shares an earlier text first gets a copy of its own.
            if (offset + oldDeleted != a.deletedText.size()) {
                // Say the text holds 6 bytes and the entry's 2 bytes start at 0: they are copied
                // to offset 6, and both the pending difference and the previous offset are raised
                // by 6.
                const QByteArray own = a.deletedText.mid(static_cast<int>(offset), static_cast<int>(oldDeleted));
                const int64_t moved = a.deletedText.size();
                a.deletedText += own;
                a.textOffsets.addToPending(moved - offset);
                a.textOffsets.setPrevious(moved);
            }
            a.deletedLengths.addToPending(c.deletedLength);
            const int64_t at = a.deletedText.size();
            a.deletedText.resize(static_cast<int>(at + c.deletedLength));
            if (!storage->readCharRange(a.deletedText.data() + at, c.position, c.deletedLength)) {
                readFailed_ = true;
                return false;
            }
            lastDeletedOffset_ = at;
        }
    } else {
        if (a.changeCount > 0)
            a.flushLineRecords();
        const int64_t previousOffset = a.textOffsets.previous();
        int64_t offset = previousOffset;
        const int64_t d = c.deletedLength;
        if (d > 0) {
            // An entry that deletes the same bytes as the last one shares them: in a fresh action,
            // replacing a hundred separate "cat" keeps 3 bytes, with offset 0 in each entry.
            const bool same = d == a.deletedLengths.pending() && a.changeCount > 0 &&
                              storage->matchesText(a.deletedText.constData() + previousOffset, c.position, c.position + d);
            if (!same) {
                offset = a.deletedText.size();
                a.deletedText.resize(static_cast<int>(offset + d));
                if (!storage->readCharRange(a.deletedText.data() + offset, c.position, d)) {
                    readFailed_ = true;
                    return false;
                }
            }
            lastDeletedOffset_ = offset;
        }
        // Offsets never go down: an entry reuses the last one or starts at the end of the text. An
        // entry that deletes nothing repeats the last offset, which keeps one offset per entry in
        // the stream.
        a.textOffsets.append(offset);
        a.positions.append(c.position);
        a.insertedLengths.appendDifference(c.insertedLength);
        a.deletedLengths.appendDifference(c.deletedLength);
        ++a.changeCount;
        a.pendingLineEntry = a.changeCount;
    }
    recordChangedLines(a, c);
    return true;
}

bool UndoHistory::canHold(const TextChange& c) const
{
    if (suspended_ || !collecting_ || !open_)
        return true;
    return static_cast<int64_t>(open_->deletedText.size()) + c.deletedLength <= actionTextLimit_;
}

bool UndoHistory::reserveDeletedText(int64_t bytes)
{
    if (suspended_ || !collecting_ || !open_ || bytes < 0)
        return false;
    QByteArray& text = open_->deletedText;
    const int64_t wanted = static_cast<int64_t>(text.size()) + bytes;
    if (wanted > actionTextLimit_)
        return false;
    if (wanted <= static_cast<int64_t>(text.capacity()))
        return true;
    text.reserve(static_cast<int>(wanted));
    // Small pages: the text lives until the action is compressed, written
    // once, and on a virtual machine the first touch of fresh huge pages costs
    // several times that of small ones.
    prefaultPages(text.data() + text.size(), wanted - static_cast<int64_t>(text.size()));
    return true;
}

std::string_view UndoHistory::openDeletedText() const
{
    if (!open_)
        return {};
    return std::string_view(open_->deletedText.constData(), static_cast<size_t>(open_->deletedText.size()));
}

void UndoHistory::dropForUnrecordableChange()
{
    settle();
    entries_.clear();
    serials_.clear();
    currentIndex_ = -1;
    // Left set, it would make endAction store at entryCount() - 1, which is -1 here, and store
    // ignores negative indexes: the action would be lost.
    continuing_ = false;
    // Below every index that undo can reach: the text stays modified.
    savePoint_ = kUnreachableSavePoint;
    if (open_) {
        std::unique_ptr<UndoAction> fresh(new UndoAction);
        fresh->setNameId(open_->nameId());
        open_ = std::move(fresh);
    }
}

void UndoHistory::clearKeepingModified()
{
    clear();
    savePoint_ = kUnreachableSavePoint;
}

void UndoHistory::addLineDelta(int64_t delta)
{
    if (collecting_ && !suspended_ && open_)
        open_->lineDelta += delta;
}

const StoredUndoRecord& UndoHistory::entry(int32_t index) const
{
    if (index == pendingIndex_)
        settle();
    return entries_[static_cast<size_t>(index)];
}

void UndoHistory::settle() const
{
    if (pendingIndex_ < 0)
        return;
    // Cleared first: a record that failed to be made (out of memory) leaves
    // its entry empty, which a replay refuses rather than waiting again.
    StoredUndoRecord& entry = entries_[static_cast<size_t>(pendingIndex_)];
    pendingIndex_ = -1;
    const StoredUndoRecord done = pendingRecord_.get();
    // The entry's header may have changed meanwhile (it was made unmergeable):
    // only the form of the data comes from the finished record.
    entry.data = done.data;
    entry.header = (entry.header & ~1u) | (done.header & 1u);
}

void UndoHistory::store(std::unique_ptr<UndoAction> action, int32_t index)
{
    if (index < 0)
        return;
    const bool large = StoredUndoRecord::plainSize(*action) >= StoredUndoRecord::kCompressOnThreadsFrom;
    // A keystroke right after a large action does not wait for its record.
    if (large || index == pendingIndex_)
        settle();
    // An index at or past the end appends and makes the new entry current; a lower one replaces an
    // entry in place and leaves the current index alone.
    if (index >= entryCount()) {
        index = entryCount();
        entries_.emplace_back();
        serials_.emplace_back();
        ++currentIndex_;
    }
    serials_[static_cast<size_t>(index)] = ++lastSerial_;
    StoredUndoRecord& entry = entries_[static_cast<size_t>(index)];
    if (!large) {
        entry = StoredUndoRecord::serialize(*action);
        return;
    }
    // The header goes in at once, so names and times can be listed while the data is still being
    // made.
    entry.header = StoredUndoRecord::headerOf(*action);
    entry.data.clear();
    // Shared, not moved into the thread, so that the action is still there for the catch branch if
    // no thread starts.
    const std::shared_ptr<UndoAction> made(std::move(action));
    try {
        auto abandoned = std::make_shared<std::atomic<bool>>(false);
        pendingRecord_ = std::async(std::launch::async,
                                    [made, abandoned] { return StoredUndoRecord::serialize(*made, abandoned.get()); });
        pendingAbandoned_ = std::move(abandoned);
        pendingIndex_ = index;
    } catch (const std::system_error&) {
        // No thread to be had: the record is made here.
        entry = StoredUndoRecord::serialize(*made);
    }
}

// Replaces the last entry with a longer one if the open action is one typed character right after
// it. With 2 characters typed at 10, the new one must sit at 12, and the stored inserted length
// becomes 3.
bool UndoHistory::tryMerge()
{
    UndoAction& a = *open_;
    CSuperBufferBase* storage = document_ ? document_->storage() : nullptr;
    const int64_t q = a.positions.previous();
    // The change has been applied by now, so the storage holds the new character at its position.
    const char typed = storage ? storage->charAt(q) : 0;
    const bool mergeable = a.changeCount == 1 && a.insertedLengths.pending() == 1 && a.deletedLengths.pending() == 0 &&
                           typed != '\r' && typed != '\n';
    // Set even when this action does not merge, so that the next character can join it.
    a.setMergeable(mergeable);
    if (!mergeable || entries_.empty() || !entries_.back().isMergeable() || currentIndex_ == savePoint_ ||
        currentIndex_ != entryCount() - 1)
        return false;
    StoredUndoRecord last = entry(entryCount() - 1);
    auto scratch = std::make_unique<UndoAction>();
    if (!last.decode(*scratch))
        return false;
    const int64_t p = scratch->positions.previous();
    PackedDeltaReader lengths(scratch->insertedLengths.bytes());
    if (!lengths.hasNext())
        return false;
    const int64_t n = static_cast<int64_t>(lengths.next());
    if (q != p + n)
        return false;
    // A word typed after a space joins it; a space or a mark after a word does not.
    if (document_->characterClassAt(q - 1) != document_->characterClassAt(q) && !document_->isSpaceAt(q - 1))
        return false;
    scratch->insertedLengths.clear();
    scratch->insertedLengths.appendDifference(n + 1);
    scratch->selectionAfter = a.selectionAfter;
    store(std::move(scratch), entryCount() - 1);
    return true;
}

void UndoHistory::endAction(bool mayMerge)
{
    if (suspended_ || !collecting_ || depth_ <= 0)
        return;
    --depth_;
    if (depth_ > 0 || !open_)
        return;
    if (open_->changeCount > 0) {
        // Must be settled before tryMerge, which copies it to the merged entry.
        QByteArray selection;
        bool storeEmpty = false;
        if (document_ && document_->activeSelection(&selection, &storeEmpty) && !storeEmpty)
            open_->selectionAfter = selection;
        else
            open_->selectionAfter.clear();
        if (continuing_)
            store(std::move(open_), entryCount() - 1);
        else if (!(mayMerge && tryMerge()))
            store(std::move(open_), entryCount());
    }
    open_.reset();
    continuing_ = false;
}

int UndoHistory::compareWithSavePoint(bool countOpenAction) const
{
    // currentIndex_ is at least -1, so with the unreachable save point of -2 this returns 1 every
    // time.
    if (currentIndex_ > savePoint_)
        return 1;
    if (currentIndex_ < savePoint_)
        return -1;
    return countOpenAction && open_ && open_->changeCount > 0 ? 1 : 0;
}

UndoAction* UndoHistory::prepareReplay(bool redo)
{
    replayError_.clear();
    if (depth_ != 0)
        return nullptr;
    open_.reset(new UndoAction);
    // With currentIndex_ at 1, undo replays entry 1 and redo entry 2.
    const int32_t index = currentIndex_ + (redo ? 1 : 0);
    if (entries_.empty() || index < 0 || index >= entryCount()) {
        open_.reset();
        return nullptr;
    }
    settle();
    if (!entries_[static_cast<size_t>(index)].decode(*open_)) {
        open_.reset();
        replayError_ = QStringLiteral("The undo record could not be read; nothing was changed.");
        return nullptr;
    }
    return open_.get();
}

QByteArray UndoHistory::entryBytes(bool redo) const
{
    const int32_t index = currentIndex_ + (redo ? 1 : 0);
    if (index < 0 || index >= entryCount())
        return QByteArray();
    return entry(index).data;
}

void UndoHistory::finishReplay(bool redo)
{
    if (depth_ != 0 || !open_)
        return;
    // Redo moves the index before storing and undo after it, so both write to the entry that was
    // replayed: undo from 2 stores at 2 and ends at 1, and redo from 1 stores at 2.
    if (redo)
        ++currentIndex_;
    // The same action, stored again the other way round.
    const uint64_t serial = serialAt(currentIndex_);
    store(std::move(open_), currentIndex_);
    // store hands out a new serial, but the replayed entry stands for the same state, so it gets
    // its old one back.
    if (currentIndex_ >= 0 && currentIndex_ < static_cast<int32_t>(serials_.size()))
        serials_[static_cast<size_t>(currentIndex_)] = serial;
    if (!redo)
        --currentIndex_;
}

void UndoHistory::abandonReplay()
{
    open_.reset();
}

std::vector<UndoHistory::ListEntry> UndoHistory::listEntries(bool redoSide) const
{
    std::vector<ListEntry> items;
    auto item = [](const StoredUndoRecord& record) {
        const uint32_t id = record.nameId();
        return ListEntry(id == UndoAction::kNoName ? 0xFFFF : static_cast<uint16_t>(id),
                         record.minutes());
    };
    // Both sides begin with the entry that the next undo or redo would replay. Only headers are
    // read, so there is no wait for a pending record.
    if (redoSide) {
        for (int32_t i = currentIndex_ + 1; i < entryCount(); ++i)
            items.push_back(item(entries_[static_cast<size_t>(i)]));
    } else {
        for (int32_t i = currentIndex_; i >= 0; --i)
            items.push_back(item(entries_[static_cast<size_t>(i)]));
    }
    return items;
}

std::unique_ptr<UndoModel> UndoHistory::undoModel(bool redoSide) const
{
    return std::unique_ptr<UndoModel>(new UndoModel(this, listEntries(redoSide)));
}
