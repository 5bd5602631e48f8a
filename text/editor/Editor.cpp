/*
 * Binds an editor to a document and keeps the view in step with it. The constructor and
 * setDocument both build the layout, painter, selection and scroll state through attachLayout and
 * register the editor as a watcher. The document then calls back: modified and changed move the
 * positions the editor holds, while documentEvent redraws or posts events onward. The line count
 * taken when an edit group starts is compared when the group's event arrives, to decide how much
 * to redraw. The notification mask belongs to the view, but the document's bits serve all its
 * views.
 */
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/EditorFixedWidthCells.h"
#include "text/editor/EditorLineLayoutHost.h"
#include "text/editor/EditorSelectionHost.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/editor/EditorLinePaintHost.h"
#include "text/editor/EditorMarginPaintHost.h"
#include "text/editor/EditorPreeditHost.h"
#include "text/editor/EditorScrollMarksHost.h"
#include "text/layout/CallTip.h"
#include "text/layout/LinePainter.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <QEvent>

#include <algorithm>
#include <cassert>

Editor::Editor()
    : viewStyle_(std::make_unique<ViewStyle>()),
      changeReasons_(Tovik::ContentChanged),
      inputPosition_(0),
      layoutFactory_(LayoutFactory::installed())
{
    assert(layoutFactory_ && "an editor needs the layout factory installed");
    // The editor starts with an empty document, and setDocument makes another when given null, so
    // the methods here use doc_ without a test.
    document_ = std::make_shared<Document>();
    doc_ = document_.get();
    // A wrap's record speaks of the document it was made in.
    wrappedAt_ = UINT64_MAX;
    wrappedUndoSerial_ = 0;
    wrappedMarkers_.clear();
    viewStyle_->setDocument(doc_);
    doc_->addWatcher(this);
    // Must exist before attachLayout, which hands it to the new Selection.
    selectionHost_ = std::make_unique<EditorSelectionHost>(this);
    attachLayout();
    preeditText_ = std::make_unique<PreeditText>();
    preeditHost_ = std::make_unique<EditorPreeditHost>(this);
    preeditText_->setHost(preeditHost_.get());
    scrollMarksHost_ = std::make_unique<EditorScrollMarksHost>(this);
    callTip_ = std::make_unique<CallTip>();
    callTip_->setViewStyle(viewStyle_.get());
    foldCommands_ = std::make_unique<FoldCommands>(this);
}

Editor::~Editor()
{
    // Unregistered first, so no callback reaches an editor that is half taken down.
    if (doc_)
        doc_->removeWatcher(this);
    // The selection asks the layout through its host; it goes before them.
    selection_.reset();
    // The painter was built on the display lines, and both were given the bare document pointer,
    // so they go in this order with the document last.
    linePainter_.reset();
    displayLines_.reset();
    document_.reset();
}

// Rebuilds everything that is tied to one document. Hosts that know only the editor are made once
// and kept, apart from the line paint host, which is renewed with each painter.
void Editor::attachLayout()
{
    // Both lean on the old display lines, so they have to go before that model is replaced.
    selection_.reset();
    linePainter_.reset();
    if (!lineLayoutHost_)
        lineLayoutHost_ = std::make_unique<EditorLineLayoutHost>(this);
    displayLines_ = layoutFactory_->createDisplayLineModel(doc_, lineLayoutHost_.get());
    if (!fixedWidthCells_)
        fixedWidthCells_ = std::make_unique<EditorFixedWidthCells>(this);
    displayLines_->setFixedWidthCells(fixedWidthCells_.get());
    linePainter_ = layoutFactory_->createLinePainter(doc_, displayLines_.get());
    linePaintHost_ = std::make_unique<EditorLinePaintHost>(this);
    linePainter_->setPaintHost(linePaintHost_.get());
    selection_ = std::make_unique<Selection>(selectionHost_.get());
    // Needed before setMarginHost below, which takes its bare pointer. The painter that held the
    // previous one is already gone.
    scrollState_ = std::make_unique<ScrollState>();
    if (!marginPaintHost_)
        marginPaintHost_ = std::make_unique<EditorMarginPaintHost>(this);
    linePainter_->setMarginHost(marginPaintHost_.get(), scrollState_.get());
    boundScrollState();
}

void Editor::setDocument(const std::shared_ptr<Document>& document)
{
    // Setting the current document again changes nothing and keeps the selection. Null passes this
    // test and gets a new empty document.
    if (document && document.get() == doc_)
        return;
    // Done before the assignment, which may free the old document if this editor held the last
    // reference.
    doc_->removeWatcher(this);
    document_ = document ? document : std::make_shared<Document>();
    doc_ = document_.get();
    // A wrap's record speaks of the document it was made in.
    wrappedAt_ = UINT64_MAX;
    wrappedUndoSerial_ = 0;
    wrappedMarkers_.clear();
    viewStyle_->setDocument(doc_);
    // The events this view asked for are asked of the new document as well.
    doc_->setNotificationBits(notificationMask_);
    attachLayout();
    updateWrapWidth();
    // Registered last, when layout and selection already belong to the new document.
    doc_->addWatcher(this);
    redrawAll();
}

// ---- DocWatcher ---------------------------------------------------------------------

void Editor::editGroupStarted()
{
    // The count before the edit; applyGroupEffects compares the new count with it.
    groupDisplayLines_ = displayLineCount();
}

void Editor::documentDestroyed(Document*) {}

void Editor::documentEvent(const QSharedPointer<QEvent>& event)
{
    const int type = static_cast<int>(event->type());
    switch (type) {
    case SciEventType::MarkerAdded:
    case SciEventType::MarkerRemoved:
    case SciEventType::LineStatesChanged:
    case SciEventType::MarginStyleChanged:
    case SciEventType::MarginTextChanged: {
        // A paint under way that covers the margins will show the change anyway, so no further
        // redraw is asked for.
        if (!paintingSuppressed_ && !paintHoldsLeftMargins())
            redrawMarginsForLineEvent(static_cast<const SciMarginChangeEvent*>(event.data())->line);
        const int bit = notificationBitOfType(type);
        // These events are posted only on request, and a negative bit means that the type has none
        // to request.
        if (bit >= 0 && testNotificationBits(uint64_t(1) << bit))
            postEvent(event);
        return;
    }
    case SciEventType::SaveStateChange:
        if (marginsShowSaveState() && !paintHoldsLeftMargins())
            redrawVisibleMargins();
        scrollbarMarksChanged();
        postEvent(event);
        return;
    case SciEventType::Reserved:
        return;
    case SciEventType::TextMultiChange: {
        // The view is brought up to date whether or not anyone listens. The event itself goes out
        // only if its bit is set, the document coalesces changes and the group holds more than
        // one.
        applyGroupEffects(event);
        const auto* multi = static_cast<const SciTextMultiChangeEvent*>(event.data());
        if (testNotificationBits(uint64_t(1) << 42) && doc_->coalesceTextChanges() && multi->count > 1)
            postEvent(event);
        return;
    }
    default:
        postEvent(event);
        return;
    }
}

void Editor::rangeEvent(const QSharedPointer<QEvent>& event)
{
    postEvent(event);
}

bool Editor::marginsShowSaveState() const
{
    // Only the change marks of a margin that tracks changes tell saved lines from others.
    return marginTrackChange_ &&
           std::any_of(viewStyle_->margins.begin(), viewStyle_->margins.end(),
                       [](const ViewMargin& margin) { return margin.isShown() && margin.trackChange(); });
}

// True only during a paint whose area contains the whole strip from the client's left edge to the
// start of the text.
bool Editor::paintHoldsLeftMargins() const
{
    if (paintState_ == NotPainting || marginWindow_)
        return false;
    Rectangle strip = clientRectangle();
    strip.right = std::min(strip.right, strip.left + viewStyle_->textStart);
    return paintContains(strip);
}

void Editor::redrawMarginsForLineEvent(int64_t line)
{
    // A negative line stands for every line, so all visible margins are redrawn.
    if (line < 0) {
        redrawVisibleMargins();
        return;
    }
    // The line may lie past the end of the document, and then there is nothing to draw.
    if (line >= doc_->lineCount())
        return;
    redrawMarginLines(displayLines_->displayLineFromDocLine(line), 1);
}

// Brings margins, scroll bars, wrapping and the screen up to date once for a whole edit group. The
// order matters: the start is settled first, and wrapping comes before the redraw, which needs
// final display lines.
void Editor::applyGroupEffects(const QSharedPointer<QEvent>& event)
{
    const auto* multi = static_cast<const SciTextMultiChangeEvent*>(event.data());
    SelectionChangeGuard guard(this, SelectionChangeGuard::NoRedraw);
    const int64_t length = doc_->length();
    // The group's range may reach past the present end. With start 50, end 80 and length 60 it
    // becomes 50 to 60.
    int64_t start = std::min(multi->start, length);
    const int64_t end = std::min(std::max(multi->end, start), length);
    // A CR LF pair split by the edit is redrawn whole.
    if (start > 0 && doc_->charAt(start - 1) == '\r')
        --start;
    // With list marking on, the redraw begins one display line earlier; the first line has none
    // before it, hence the floor of 0.
    if (doc_->markListOn()) {
        const int64_t displayLine = displayLines_->displayLineFromPosition(LayoutPosition{start, 0, false});
        start = displayLines_->positionFromDisplayLine(std::max<int64_t>(0, displayLine - 1));
    }
    const bool linesChanged = displayLineCount() != groupDisplayLines_;
    if (linesChanged) {
        updateNumberMarginWidths();
        scrollState_->updateScrollBars();
    }
    if (contentKind_ != BinaryContent && isWrapping()) {
        const int64_t top = topDisplayLine();
        const int64_t n = screenLineCount();
        const int64_t w = displayLines_->displayLineFromPosition(LayoutPosition{start, 0, false});
        if (w >= top && w <= top + n)
            wrapStep(std::max<int64_t>(0, w - 1), top + n - w);
        updateWrapWidth();
    }
    scrollbarMarksChanged();
    if (paintState_ == Painting && !paintingAllText_) {
        // When the line count changed, everything below the edit has moved, so the band runs to
        // the end of the document.
        Rectangle band = rangeRectangle(start, linesChanged ? length : end);
        const Rectangle text = textRectangle();
        band.left = std::max(band.left, text.left);
        band.right = std::min(band.right, text.right);
        // The paint under way covers only part of the view; if the change lies outside that part,
        // the paint is given up and a new one requested.
        if (!paintContains(band)) {
            abandonPaint();
            repaintRequested_ = true;
        }
    } else if (paintState_ == NotPainting) {
        // With the end of the document in view, the area below the last line can change too, which
        // a redraw of a text range would not cover.
        if (linesChanged && visibleEndPosition() == length) {
            redrawAll();
        } else if (length >= start) {
            int64_t redrawEnd = end;
            // In binary content, unequal inserted and removed lengths shift all that follows, so
            // the redraw goes to the end even if no line was added.
            if (linesChanged || (contentKind_ == BinaryContent && multi->inserted != multi->removed))
                redrawEnd = length;
            if (redrawRange(start, redrawEnd)) {
                const int64_t first = displayLineFromPosition(SelectionPosition(start));
                const int64_t last = displayLineFromPosition(SelectionPosition(redrawEnd));
                redrawMarginLines(first, last - first + 1);
            }
        }
    }
    changeReasons_ |= Tovik::ContentChanged;
}

// Carries the editor's own positions over one change: i bytes inserted and r bytes deleted at p.
void Editor::modified(const ChangeRecord& change)
{
    ++modifications_;
    const int64_t p = change.position;
    const int64_t i = change.insertedLength;
    const int64_t r = change.deletedLength;
    int64_t q = scrollState_->rememberedPosition();
    // For p 10, r 5 and i 2: a position of 20 becomes 17, one of 12 inside the deleted text
    // becomes 12 (10 plus 2), and one at 10 stays.
    if (q > p) {
        if (q >= p + r) {
            q += i - r;
        } else {
            if (r > 0)
                q = p;
            if (i > 0)
                q += i;
        }
        scrollState_->setRememberedPosition(q);
    }
    displayLines_->modified(p, i, r);
    std::vector<PairRegion> kept;
    kept.reserve(pairRegions_.size());
    // For the same change, a region 3 to 10 stays, 15 to 20 becomes 12 to 17, and 8 to 12 is
    // dropped because the change touches its inside.
    for (PairRegion region : pairRegions_) {
        if (region.end <= p) {
            kept.push_back(region);
        } else if (region.start >= p + r) {
            region.start += i - r;
            region.end += i - r;
            kept.push_back(region);
        }
    }
    pairRegions_.swap(kept);
    if (contentKind_ == TerminalContent) {
        // The change's tag is used as virtual space. It is capped while still unsigned, so a huge
        // tag can't turn negative in the cast.
        const int64_t space = static_cast<int64_t>(std::min<uint64_t>(change.tag, 0x3FFFFFFF));
        inputPosition_.moveForChange(SelectionPosition(p, space), i, r);
    }
}

void Editor::changed(const ChangeRecord& change)
{
    const int64_t space = static_cast<int64_t>(std::min<uint64_t>(change.tag, 0x3FFFFFFF));
    const SelectionPosition start(change.position, space);
    // The selection moves only while it tracks changes; a valid drag position follows regardless.
    if (selection_->trackChanges())
        selection_->moveForChange(start, change.insertedLength, change.deletedLength, doc_->shiftMode());
    if (dragPosition_.isValid())
        dragPosition_.moveForChange(start, change.insertedLength, change.deletedLength);
}

void Editor::restoreSelectionAfter(const QByteArray& selection)
{
    restoreSelection(selection);
}

void Editor::restoreSelectionBefore(const QByteArray& selection)
{
    restoreSelection(selection);
}

// Restores a selection and then removes virtual space from both ends of every range, resetting the
// x of those ends.
void Editor::restoreSelectionResetX(const QByteArray& bytes)
{
    restoreSelection(bytes);
    selection_->normalise(true);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        // A copy, so the edited ends take effect only when setRangeAt writes the range back.
        SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        for (SelectionPosition* end : {&range.caret(), &range.anchor()}) {
            if (end->hasVirtualSpace()) {
                end->setVirtualSpace(0);
                end->resetX();
            }
        }
        selection_->setRangeAt(static_cast<uint32_t>(i), range);
    }
}

bool Editor::serializedSelection(QByteArray* bytes, bool* storeEmpty) const
{
    *bytes = serializeSelection();
    // The flag is optional and may be null, but bytes must point to an array.
    if (storeEmpty)
        *storeEmpty = false;
    return true;
}

// ---- Platform defaults --------------------------------------------------------------

void Editor::finalise()
{
    setIdle(false);
    cancelPopups();
}

Editor::Rectangle Editor::clientRectangle() const
{
    // Without a window a nominal area of 1000 by 1000 keeps geometry calculations working.
    if (!mainWindow_)
        return Rectangle{0.0, 0.0, 1000.0, 1000.0};
    return mainWindow_->positionRectangle();
}

void Editor::notifyFocus(bool focus)
{
    postEvent(QSharedPointer<SciFocusEvent>::create(focus ? SciEventType::FocusIn : SciEventType::FocusOut));
}

void Editor::setCursor(int kind)
{
    // A forced shape wins over the requested one; -1 means none is forced.
    if (mainWindow_)
        mainWindow_->setPointerShape(forcedPointerShape_ != -1 ? forcedPointerShape_ : kind);
}

bool Editor::dragThresholdExceeded(Point a, Point b) const
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    // Compares squares to avoid a root: the distance must exceed 4. A move of (4, 0) gives 16 and
    // is not enough, (3, 3) gives 18 and is.
    return dx * dx + dy * dy > 16.0;
}

bool Editor::setIdle(bool)
{
    // The request is ignored and the answer is false, whichever state was asked for.
    return false;
}

// ---- Notification mask --------------------------------------------------------------

void Editor::addNotificationBits(uint64_t bits)
{
    // Remembered here as well, since setDocument passes the mask to the next document.
    notificationMask_ |= bits;
    doc_->setNotificationBits(bits);
}

void Editor::removeNotificationBits(uint64_t bits)
{
    // Must come before the loop, which also meets this editor among the watchers and would
    // otherwise keep the very bits being removed.
    notificationMask_ &= ~bits;
    // The document serves every view on it: a bit another view still wants stays.
    uint64_t kept = 0;
    for (DocWatcher* watcher : doc_->watchers()) {
        if (const auto* other = dynamic_cast<const Editor*>(watcher))
            kept |= other->notificationMask_;
    }
    // If bits 1 and 2 are removed while another view still wants bit 1, only bit 2 is cleared.
    doc_->clearNotificationBits(bits & ~kept);
}
