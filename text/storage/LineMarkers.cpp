/*
 * Keeps a linked list of markers per line, with the list pointers held in a gap buffer indexed by
 * line. The slots are owning raw pointers and a null slot stands for a line without markers, so
 * lists are created on the first add and freed once a deletion empties them. Lookups by number or
 * handle walk the table from the front. Slot changes here leave the line count alone; callers
 * adjust it separately.
 */
#include "text/storage/LineMarkers.h"

#include <memory>

LineMarkerList::~LineMarkerList()
{
    while (head_) {
        // Holds the node until the end of the pass, so its next pointer can still be read after
        // the head is taken.
        std::unique_ptr<Marker> gone(head_);
        head_ = head_->next;
    }
}

int32_t LineMarkerList::markerMask() const
{
    int32_t mask = 0;
    // Masking with 31 keeps the shift in range: number 33 sets the same bit as number 1.
    for (const Marker* m = head_; m; m = m->next)
        mask |= int32_t(1) << (m->number & 31);
    return mask;
}

void LineMarkerList::add(int32_t handle, int32_t number)
{
    head_ = new Marker{handle, number, head_};
}

bool LineMarkerList::remove(int32_t number, bool all)
{
    bool removed = false;
    // The walk holds the address of the pointer to the current node, so unlinking the head needs
    // no special case. After a removal link stays put, as it already refers to the following node.
    for (Marker** link = &head_; *link;) {
        if ((*link)->number == number) {
            std::unique_ptr<Marker> gone(*link);
            *link = gone->next;
            removed = true;
            if (!all)
                break;
        } else {
            link = &(*link)->next;
        }
    }
    return removed;
}

bool LineMarkerList::removeHandle(int32_t handle)
{
    for (Marker** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->handle == handle) {
            std::unique_ptr<Marker> gone(*link);
            *link = gone->next;
            return true;
        }
    }
    return false;
}

bool LineMarkerList::contains(int32_t handle) const
{
    for (const Marker* m = head_; m; m = m->next)
        if (m->handle == handle)
            return true;
    return false;
}

void LineMarkerList::takeFront(LineMarkerList& other)
{
    if (!other.head_)
        return;
    Marker* tail = other.head_;
    while (tail->next)
        tail = tail->next;
    // With a, b in other and c here, the result is a, b, c. Other must end up empty, or both
    // destructors would free the same nodes.
    tail->next = head_;
    head_ = other.head_;
    other.head_ = nullptr;
}

LineMarkers::~LineMarkers()
{
    clear();
}

void LineMarkers::freeSlot(int64_t line)
{
    std::unique_ptr<LineMarkerList> gone(table_.valueAt(line));
    table_.setValueAt(line, nullptr);
}

int32_t LineMarkers::markerMask(int64_t line) const
{
    const LineMarkerList* list = table_.valueAt(line);
    return list ? list->markerMask() : 0;
}

int64_t LineMarkers::markerNext(int64_t line, int32_t mask) const
{
    // The search includes the given line, and one shared bit with the mask is enough for a match.
    for (int64_t l = std::max<int64_t>(0, line); l < table_.length(); ++l) {
        const LineMarkerList* list = table_.at(static_cast<int32_t>(l));
        if (list && (list->markerMask() & mask))
            return l;
    }
    return -1;
}

int32_t LineMarkers::addMarker(int64_t line, int32_t number)
{
    if (line < 0 || line >= lines_ || line >= INT32_MAX)
        return -1;
    if (line >= table_.length() && !table_.insertValue(table_.length(), nullptr, line + 1 - table_.length()))
        return -1;
    LineMarkerList* list = table_.valueAt(line);
    if (!list) {
        list = new LineMarkerList;
        table_.setValueAt(line, list);
    }
    // Incremented before use, so the first handle given out is 2.
    ++handleCounter_;
    list->add(handleCounter_, number);
    return handleCounter_;
}

bool LineMarkers::deleteMarker(int64_t line, int32_t number, bool all)
{
    LineMarkerList* list = table_.valueAt(line);
    if (!list)
        return false;
    if (number == -1) {
        freeSlot(line);
        return true;
    }
    const bool removed = list->remove(number, all);
    // Dropping an emptied list keeps null as the sign of a line without markers.
    if (list->isEmpty())
        freeSlot(line);
    return removed;
}

bool LineMarkers::deleteAllMarkers(int32_t number)
{
    bool removed = false;
    // The deletion stands left of the || so that it still runs on the lines after the first hit.
    for (int64_t line = 0; line < table_.length(); ++line)
        removed = deleteMarker(line, number, true) || removed;
    return removed;
}

int64_t LineMarkers::lineFromHandle(int32_t handle) const
{
    if (table_.isEmpty())
        return -1;
    for (int64_t line = 0; line < lines_ && line < table_.length(); ++line) {
        const LineMarkerList* list = table_.at(static_cast<int32_t>(line));
        if (list && list->contains(handle))
            return line;
    }
    return -1;
}

int64_t LineMarkers::deleteMarkerHandle(int32_t handle)
{
    const int64_t line = lineFromHandle(handle);
    if (line < 0)
        return -1;
    LineMarkerList* list = table_.valueAt(line);
    list->removeHandle(handle);
    if (list->isEmpty())
        freeSlot(line);
    return line;
}

void LineMarkers::mergeMarkers(int64_t line)
{
    LineMarkerList* next = table_.valueAt(line + 1);
    if (!next || line < 0)
        return;
    LineMarkerList* list = table_.valueAt(line);
    if (!list) {
        list = new LineMarkerList;
        table_.setValueAt(line, list);
    }
    // Moving the nodes out first means that freeing the slot deletes only an empty list. The slot
    // itself stays in the table.
    list->takeFront(*next);
    freeSlot(line + 1);
}

void LineMarkers::insertLines(int64_t line, int64_t count)
{
    // An insertion beyond the table's end shifts no markers, so it needs no slots.
    if (count <= 0 || line < 0 || line > table_.length())
        return;
    table_.insertValue(line, nullptr, count);
}

void LineMarkers::deleteLines(int64_t line, int64_t count)
{
    // The storage merges a removed line's markers first; whatever is left goes.
    for (int64_t l = line; l < line + count && l < table_.length(); ++l)
        freeSlot(l);
    table_.deleteRange(line, count);
}

void LineMarkers::clear()
{
    for (int64_t line = 0; line < table_.length(); ++line)
        freeSlot(line);
    // The handle counter is not reset, so markers added later do not start again from the old
    // handles.
    table_.clear();
}
