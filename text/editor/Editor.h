#pragma once

#include "text/document/DocWatcher.h"
#include "text/editor/CopiedText.h"
#include "text/editor/PausedSearch.h"
#include "text/editor/SelectionPosition.h"
#include "text/editor/SelectionRange.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/Window.h"

#include <QColor>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DisplayLineModel;
class Document;
class EditorSelectionHost;
class FoldCommands;
class EditorFixedWidthCells;
class EditorLineLayoutHost;
class EditorLinePaintHost;
class CallTip;
class CompletionPopup;
struct CompletionItemList;
struct CompletionState;
class QWidget;
class EditorMarginPaintHost;
class EditorPreeditHost;
class EditorScrollMarksHost;
class DeluxeRegex;
class FindState;
class SearchRequest;
struct EncodedPattern;
class LayoutFactory;
class LinePainter;
class PreeditText;
class QCollator;
class QPixmap;
class QSize;
class ScrollState;
class Selection;
class Surface;
class ViewStyle;
class ViMotionEngine;

// The view-independent editing machine behind every text widget: it holds one
// Document (shared with other editors that show the same text), the selection,
// the display-line model, the view style and the scroll state, runs the
// editing commands in undo groups and reports what happens as notification
// events. It never touches widgets itself: windows, scroll bars, timers, the
// clipboard and the posting of events are the pure virtual operations below,
// which the widget layer implements. It watches its document as a DocWatcher.
//
// The layout objects come from the installed LayoutFactory. GUI thread only,
// except rangeEvent, which the document calls from its worker threads too and
// which only posts the event.
//
// Script-visible operations take and return values, never addresses; positions,
// lines and counts are 64-bit. Positions outside the document are refused or
// made valid (makeValid), never used as they are.
class Editor : public DocWatcher {
public:
    using Rectangle = Window::Rectangle;
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    // Bits of caretState.
    enum CaretBits : int32_t { CaretActive = 1, CaretBlinking = 2, CaretPhaseOn = 4 };
    static constexpr int32_t kInitialCaretState = (500 << 3) | CaretBlinking;

    // Content kinds (set once by the owning view).
    enum ContentKind : int32_t { BinaryContent = 0, TextContent = 1, TerminalContent = 2 };

    Editor();
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- Document -----------------------------------------------------------------
    Document* document() const { return doc_; }
    const std::shared_ptr<Document>& sharedDocument() const { return document_; }
    // Watches the given document instead (a fresh one for none); the old one
    // lives on for its other editors.
    void setDocument(const std::shared_ptr<Document>& document);

    DisplayLineModel* displayLineModel() const { return displayLines_.get(); }
    LinePainter* linePainter() const { return linePainter_.get(); }
    Selection& selection() { return *selection_; }
    const Selection& selection() const { return *selection_; }
    ViewStyle& viewStyle() { return *viewStyle_; }
    const ViewStyle& viewStyle() const { return *viewStyle_; }
    ScrollState& scrollState() { return *scrollState_; }
    PreeditText& preeditText() { return *preeditText_; }

    // ---- DocWatcher ---------------------------------------------------------------
    bool isActive() const override { return hasFocus_; }
    void editGroupStarted() override;
    void documentDestroyed(Document* document) override;
    void documentEvent(const QSharedPointer<QEvent>& event) override;
    void rangeEvent(const QSharedPointer<QEvent>& event) override;
    void modified(const ChangeRecord& change) override;
    void changed(const ChangeRecord& change) override;
    void restoreSelectionAfter(const QByteArray& selection) override;
    void restoreSelectionBefore(const QByteArray& selection) override;
    void restoreSelectionResetX(const QByteArray& selection) override;
    bool serializedSelection(QByteArray* selection, bool* storeEmpty) const override;

    // ---- Platform operations ("widget": the widget layer implements them) ---------
    virtual void initialise() = 0;
    virtual void finalise();
    virtual Point visibleOrigin() const { return Point(); }
    // The main window's rectangle; 0, 0, 1000, 1000 without one.
    virtual Rectangle clientRectangle() const;
    virtual bool abandonPaint();
    virtual void redrawRectangle(const Rectangle& rectangle);
    virtual void redrawAll();
    virtual void refreshPointer() = 0;
    virtual void redrawMargin() = 0;
    virtual void caretsInvalidated() {}
    virtual void dropScrollbarPreview() = 0;
    virtual void updateScrollbarPreview(int64_t displayLine) = 0;
    virtual void scrollbarMarksChanged() = 0;
    virtual bool isScrollBarAutomatic(int orientation) const = 0;
    virtual QObject* scrollBar(int orientation) const = 0;
    virtual bool isScrollBarVisible(int orientation) const = 0;
    virtual void setScrollBarAlwaysOn(int orientation) = 0;
    virtual void setScrollBarShown(int orientation, bool shown) = 0;
    virtual void insertTypedText(const char* text, int64_t length, int flag);
    virtual void copy() = 0;
    virtual bool canEditSelection();
    virtual void paste() = 0;
    virtual void claimSelection() = 0;
    virtual void notifyFocus(bool focus);
    virtual void setIdentifier(int32_t identifier) { identifier_ = identifier; }
    virtual int32_t identifier() const { return identifier_; }
    // Any thread: hands the event to the widget, which delivers it on the GUI thread.
    virtual void postEvent(const QSharedPointer<QEvent>& event) = 0;
    // Closes the completion list and the call tip (EditorCompletion.cpp).
    virtual void cancelPopups();
    virtual QVariant keyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam);
    virtual void copyToClipboard(const QByteArray& text) = 0;
    virtual void setCursor(int kind);
    virtual bool dragThresholdExceeded(Point a, Point b) const;
    virtual void startDrag() {}
    virtual void buttonDown(Point point, int64_t time, int32_t modifiers);
    virtual void setTicking(bool on) = 0;
    virtual bool setIdle(bool on);
    virtual void setMouseCapture(bool on) = 0;
    virtual bool hasMouseCapture() const = 0;
    virtual bool paintContains(const Rectangle& rectangle) const;
    virtual QVariant dispatchMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);

    // Binds the widget layer's windows; not owned. Null unbinds.
    void setMainWindow(Window* window) { mainWindow_ = window; }
    void setMarginWindow(Window* window) { marginWindow_ = window; }
    Window* mainWindow() const { return mainWindow_; }
    Window* marginWindow() const { return marginWindow_; }

    // ---- Notification mask --------------------------------------------------------
    // Bits also go to (and come off) the document's copy.
    void addNotificationBits(uint64_t bits);
    void removeNotificationBits(uint64_t bits);
    bool testNotificationBits(uint64_t bits) const { return (notificationMask_ & bits) != 0; }
    uint64_t notificationMask() const { return notificationMask_; }
    int32_t changeReasons() const { return changeReasons_; }
    void addChangeReasons(int32_t reasons) { changeReasons_ |= reasons; }

    // ---- State --------------------------------------------------------------------
    int32_t contentKind() const { return contentKind_; }
    void setContentKind(int32_t kind) { contentKind_ = kind; }
    int32_t keyMode() const { return keyMode_; }
    void setKeyMode(int32_t mode) { keyMode_ = mode; }
    int32_t caretState() const { return caretState_; }
    // The caret word of the command key mode; 0 outside it.
    int32_t commandCaretWord() const { return hasCommandCaretWord_ ? commandCaretWord_ : 0; }
    bool hasFocus() const { return hasFocus_; }
    // The focus flag and the caret state only, with no notice: for painting
    // a view as focused or not. The widget goes through setFocused.
    void setHasFocus(bool on)
    {
        hasFocus_ = on;
        refreshCaretState();
    }
    // Gaining or losing the keyboard focus (EditorPointer.cpp).
    void setFocused(bool focused);
    bool selectionHidden() const { return selectionHidden_; }
    // The terminal has set its reverse-screen mode.
    bool screenReversed() const { return screenReversed_; }
    // The caret colour a terminal set; invalid when it set none.
    const QColor& remoteCaretColor() const { return remoteCaretColor_; }
    // Where something dragged over the view would drop; invalid when nothing is.
    const SelectionPosition& dragPosition() const { return dragPosition_; }
    bool marginTracksChange() const { return marginTrackChange_; }
    bool overtype() const { return overtype_; }
    // Also sets the caret's look in hex mode and shows the caret at once (EditorTyping.cpp).
    void setOvertype(bool on);
    bool hexMode() const { return hexMode_; }
    void setHexMode(bool on) { hexMode_ = on; }
    int32_t hexBase() const { return hexBase_; }
    int32_t hexDigits() const { return hexDigits_; }
    void setHexLayout(int32_t base, int32_t digits)
    {
        hexBase_ = base;
        hexDigits_ = digits;
    }
    const SelectionPosition& inputPosition() const { return inputPosition_; }
    void setInputPosition(const SelectionPosition& position) { inputPosition_ = position; }
    // False while the host hides its cursor.
    bool inputPositionVisible() const { return inputPositionVisible_; }
    int64_t groupDisplayLines() const { return groupDisplayLines_; }
    int32_t status() const { return status_; }
    void setStatus(int32_t status) { status_ = status; }

    // ---- View refresh and redraw --------------------------------------------------
    enum PaintState : int32_t { NotPainting = 0, Painting = 1, PaintAbandoned = 2 };
    bool isStyleValid() const { return styleValid_; }
    void refreshViewStyle();
    void invalidateStyleData();
    void invalidateStyle();
    void dropBuffers(bool free);
    void allocateBuffers();
    bool buffersAllocated() const { return buffersAllocated_; }
    void redrawMarginLines(int64_t firstDisplayLine, int64_t count);
    void redrawVisibleMargins();
    void redrawMarginsOfType(int32_t marginType);
    Rectangle rangeRectangle(int64_t p, int64_t q) const;
    bool redrawRange(int64_t p, int64_t q);
    void redrawDisplayLines(int64_t first, int64_t last);
    void restyleRange(int64_t start, int64_t end);
    void redrawBlinkingText();
    // The fold-block highlight: a region start and end (-1, -1 for none) and
    // its kind (0 a fold block, 1 a single display line).
    void moveFoldHighlight(int64_t start, int64_t end, int32_t kind);
    // The painter's side of the paint handshake.
    void beginPaint(const Rectangle& paintRectangle, bool allText);
    void endPaint();
    int32_t paintState() const { return paintState_; }
    bool repaintRequested() const { return repaintRequested_; }
    bool paintingSuppressed() const { return paintingSuppressed_; }
    void setPaintingSuppressed(bool on) { paintingSuppressed_ = on; }
    bool isDrawingPreview() const { return drawingPreview_; }
    bool textBlinkSeen() const { return textBlinkSeen_; }
    void setTextBlinkSeen(bool seen) { textBlinkSeen_ = seen; }
    // Scroll-bar preview.
    int64_t previewLineCount() const;
    int64_t previewTopLine(double fraction) const;
    void scrollToPreviewFraction(double fraction);

    // ---- Positions, points and the main caret -------------------------------------
    Rectangle textRectangle() const;
    Point documentPoint(Point clientPoint) const;
    int64_t topDisplayLine() const;
    int64_t horizontalScroll() const;
    int32_t lineHeight() const;
    SelectionPosition mainCaret();
    SelectionPosition makeValid(const SelectionPosition& position) const;
    Point pointFromPosition(const SelectionPosition& position) const;
    double xFromPosition(const SelectionPosition& position) const;
    double cachedX(SelectionPosition& position) const;
    void cacheRangeX(SelectionRange& range) const;
    int64_t displayLineFromPosition(const SelectionPosition& position) const;
    int64_t displayLineCount() const;
    int64_t displayLineAtY(double y, bool limit) const;
    SelectionPosition positionFromPoint(Point point, bool insideTextOnly, int32_t lookupMode,
                                        bool keepVirtualSpace);
    SelectionPosition positionInDisplayLine(int64_t displayLine, double x, int32_t lookupMode,
                                            bool keepVirtualSpace) const;
    // Composition (input method) glue.
    void updatePreeditOrigin();
    void revealPreedit();
    void setPreeditText(const QString& text, const QByteArray& attributes);
    void setPreeditOrigin(double x);
    void resetPreeditLayout();
    void forgetPreeditOrigin();
    void preeditChanged();
    Point preeditCaretPoint();

    // ---- Selection operations and text replacement --------------------------------
    void setSelection(const SelectionPosition& anchor, const SelectionPosition& caret, int type);
    void setSelection(const SelectionRange& range);
    void moveCaretTo(const SelectionPosition& position, int type);
    void setMainCaret(const SelectionPosition& position, int type);
    void addSelection(const SelectionPosition& anchor, const SelectionPosition& caret, int type);
    void addSelection(const SelectionRange& range);
    void addCaret(const SelectionPosition& position, int type);
    void replaceMainGroup(const SelectionPosition& anchor, const SelectionPosition& caret, int type);
    void replaceMainGroup(const SelectionRange& range);
    // Per-range accessors; index -1 means the main range. Out-of-range indexes are refused.
    int64_t rangeCount() const;
    int64_t mainRangeIndex() const;
    bool setMainRangeIndex(int64_t index);
    bool rangeAtIndex(int64_t index, SelectionRange* range) const;
    bool setRangeCaret(int64_t index, const SelectionPosition& caret);
    bool setRangeAnchor(int64_t index, const SelectionPosition& anchor);
    bool setRangeStart(int64_t index, const SelectionPosition& start);
    bool setRangeEnd(int64_t index, const SelectionPosition& end);
    bool setRangeType(int64_t index, int type);
    bool replaceRangeText(SelectionRange& range, const char* text, int64_t length, bool select, bool tabMode);
    void replaceSelection(const char* text, int64_t length, bool tabMode);
    void insertHexText(const char* digits, int64_t length);
    QByteArray serializeSelection() const;
    bool restoreSelection(const QByteArray& bytes);
    bool virtualSpaceAllowed(bool force) const;
    // Turns the virtual space at the position into real whitespace; the columns filled.
    int32_t fillVirtualSpace(const SelectionPosition& position);

    // Turns overtype off for its scope (paste): the flag only, so that the
    // caret's look and digit offsets stay as they are.
    class OvertypeSuspension {
    public:
        explicit OvertypeSuspension(Editor* editor) : editor_(editor), saved_(editor->overtype_)
        {
            editor_->overtype_ = false;
        }
        ~OvertypeSuspension() { editor_->overtype_ = saved_; }
        OvertypeSuspension(const OvertypeSuspension&) = delete;
        OvertypeSuspension& operator=(const OvertypeSuspension&) = delete;

    private:
        Editor* editor_;
        bool saved_;
    };

    // ---- Editing commands ---------------------------------------------------------
    // Every command runs in one EditScope named after it (EditCommand.h), so it
    // is one undo action; read-only documents make typing and new lines return
    // before opening it.
    // Typed text at every range (the body of insertTypedText); raw takes the
    // character code of the char-added report from the first two bytes.
    void typeText(const char* text, int64_t length, bool raw);
    void insertHexDigits(const char* digits, int64_t length);
    void insertNewLine();
    void deleteSelectedText();
    void clearAll();
    // True unless the document is read-only (the body of canEditSelection).
    bool selectionEditable() const;
    // Line ends: modes 1 CR, 2 LF, 3 CRLF; 0 for the system's own (LF here).
    static QByteArray lineEndText(int32_t mode);
    int32_t lineEndMode() const;
    void setLineEndMode(int32_t mode);
    void convertLineEnds(int32_t mode);
    // The line's own line end; for line -1 the text of the mode.
    QByteArray lineEndString(int64_t line) const;
    // Undo and redo: count steps, stopping at either end of the history.
    void undo(int64_t count = 1);
    void redo(int64_t count = 1);
    void undoRedoSteps(bool redo, int64_t count);

    // ---- Deletion, line, case, comment, transposition and whitespace commands ----
    // (EditorDeletion.cpp, EditorLineCommands.cpp, EditorCaseTrim.cpp,
    // EditorComments.cpp, EditorTranspose.cpp, EditorInsertion.cpp; the key
    // commands among them are routed by editingKeyCommand, EditorEditKeys.cpp.)
    void deleteForward();
    void deleteBack(bool acrossLineStarts);
    // One character at the caret of the range at index; may move that caret.
    void deleteCharAt(int index, bool forward);
    // Parts: 0 to the start, 1 to the end, 2 whole (line or word).
    void deleteLineParts(int32_t part);
    void deleteWordParts(int32_t part);
    void cut();
    // "sort", "reverse", "shuffle" or "unique" over the selected lines; false
    // (and nothing done) for any other type.
    bool reorderSelectedLines(const QByteArray& type, const QCollator& collator);
    void joinLines(int64_t firstLine, int64_t lastLine);
    // Accepted and inert: only an empty undo action when the list has three items.
    void splitLines(const QVariantList& list);
    void duplicate();
    // Modes: 0 lower, 1 upper, 2 title, 3 inverted.
    void changeSelectionCase(int32_t mode);
    // Lines -1 stand for "not given"; both -1 take the lines of the selection.
    void trimLines(bool trailing, int64_t firstLine, int64_t lastLine);
    void trimLineRun(bool trailing, int64_t firstLine, int64_t lastLine);
    // Both answer false when the lexer had not reached the lines within the
    // wait budget (in 1 ms steps): those lines are then left as they were.
    bool formatLines(int64_t firstLine, int64_t lastLine, int32_t waitBudget);
    bool autoFormat();
    void formatRanges(const std::vector<SelectionRange>& ranges);
    void shiftPastedLines(const std::vector<SelectionRange>& lastFirst);
    // Modes: 0 automatic, 1 line comments, 2 block comments.
    void commentSelection(int32_t mode);
    void uncommentSelection();
    void toggleCommentSelection();
    // Toggle, Comment or Uncomment where every range's language has block
    // comments only; false, having changed nothing, where one has line
    // comments.
    enum class BlockComment { Toggle, Comment, Uncomment };
    bool blockComments(BlockComment command);
    void unwrapLastWrap();
    // The serial of the undo action the text stands at; 0 where none is kept.
    uint64_t undoSerial() const;
    // Inserts a comment marker, noted in markerLog_ while it is set.
    void insertMarker(int64_t position, const char* data, int64_t length);
    void prefixLines(int64_t firstLine, int64_t lastLine, const QByteArray& prefix, bool skipBlankLines);
    void removeLinePrefix(int64_t firstLine, int64_t lastLine, const QByteArray& prefix);
    // Where the line starts with the prefix (after its indentation), or -1.
    int64_t linePrefixPosition(int64_t line, const QByteArray& prefix) const;
    // Units: 0 character, 1 line, 2 word. True when the last step did something.
    bool transpose(int32_t unit, int64_t count);
    void addText(const char* text, int64_t length);
    // A valid position first collapses the selection to a caret there.
    void insertData(const SelectionPosition& position, const char* text, int64_t length);
    // Position -1 stands for the document end.
    void appendText(int64_t position, const char* text, int64_t length);
    // A chunk of a loading file; the selection stays where it is. False when
    // the document refused it.
    bool appendChunk(int64_t fileOffset, bool firstFlag, bool lastFlag, const QByteArray& chunk,
                     const QByteArray& lineEnds);
    // A block of search results with its match runs (may be null) marked in
    // the layer "Grep"; answers where the next block goes.
    int64_t appendGrepBlock(int64_t position, const QByteArray& text, const class Uint8RunStyles* matches);
    // Line -1 stands for the lines of the selection.
    void changeLineIndent(bool increase, int64_t line);
    // True when the document's useTabPosition changed.
    bool tabifyLines(bool toTabs);
    void convertRangeWhitespace(bool toTabs);
    // The editing key commands (deletion, case, duplicate, transposition,
    // tab and back-tab); *handled false for any other number.
    QVariant editingKeyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);

private:
    // After a new line in a document without indentation rules: each new
    // line keeps the indentation of the text above it (EditorTyping.cpp).
    void keepIndentationOfNewLines();
    void removeDuplicateLinesInRun(int64_t firstLine, int64_t lastLine, const QCollator& collator);
    bool transposeInRange(int index, int32_t unit, int64_t count);
    bool transposeLineRun(int64_t firstLine, int64_t lastLine, int64_t count);
    void swapRanges(int index, int64_t otherStart, int64_t otherEnd, bool forward);

public:

    // ---- Caret ----------------------------------------------------------------------
    // Caret on and active with the focus or in a terminal; the blink restarts.
    // The blink itself is filled by the caret work.
    void refreshCaretState();

    // ---- Scrolling and wrapping -----------------------------------------------------
    // The Editor never scrolls by itself: each request goes into the scroll
    // state inside a ViewUpdateGuard, and the outermost guard carries it out.
    int32_t linesOnScreen(bool countPartial) const;
    int64_t lastVisibleDisplayLine(bool countPartial) const;
    int32_t textColumnCapacity() const;
    int64_t firstVisiblePosition() const;
    // The start of the display line after the last shown one (partial line counted).
    int64_t visibleEndPosition() const;
    // The same as a selection position: at the document end its virtual space
    // is the largest, so that every position compares before it.
    SelectionPosition visibleEnd() const;
    bool isDisplayLineVisible(int64_t displayLine) const;
    bool isPositionVisible(const SelectionPosition& position, bool countPartial) const;
    SelectionPosition constrainPosition(const SelectionPosition& position, int direction, bool keepCrLf) const;
    SelectionPosition movePositionOutsideHidden(const SelectionPosition& position, int direction) const;
    SelectionPosition displayLineBoundary(const SelectionPosition& position, bool toStart) const;
    void ensureLineVisible(int64_t line);
    void scrollLineToLocation(int64_t line, int32_t lineType, int32_t location);
    int32_t lastScreenLocation() const;
    // follow other than 1 stops the view from following the document end.
    void scrollToPosition(const SelectionPosition& position, int32_t follow = 1);
    void scrollToRange(const SelectionRange& range, bool caretFirst = true);
    void scrollToSelection(int64_t index, bool caretFirst);
    void scrollToEnd();
    void scrollToInputPosition();
    void setTopDisplayLine(int64_t displayLine);
    void showCaret(int64_t index = -1);
    // True when the caret was moved into the view.
    bool moveCaretInsideView();

    bool isWrapping() const;
    // Columns are clamped to 0..10000; mode is a Tovik::WrapMode.
    void setWrap(int32_t mode, int32_t columns);
    int32_t wrapMode() const;
    int32_t wrapColumns() const { return wrapColumns_; }
    int32_t wrapWidth() const { return wrapWidth_; }
    bool wrapSymbolVisible() const { return wrapSymbolVisible_; }
    void setWrapSymbolVisible(bool on);
    // Recomputes the wrap width; true when wrapping is complete.
    bool updateWrapWidth();
    // Wraps one slice, the given display lines now (-1, -1: a background slice);
    // true when anything was wrapped.
    bool wrapStep(int64_t firstDisplayLine, int64_t count);
    // Measures, for one idle slice, the widths of the long unwrapped rows last
    // painted and counts the columns to their ends, so that a move far along
    // one (Ctrl+End in a line of megabytes) sums stored widths and its column
    // is counted on from there; true while some remain.
    bool measureStep();
    bool wrapFitsTextArea() const;
    void updateNumberMarginWidths();

    // A terminal's screen (terminal content outside the hex layout, once the
    // terminal view gives the cells of its characters): the text lies on the
    // screen's grid of cells, rows wrap where the screen's rows wrap, after
    // its column count, whatever the wrap settings, and the view never
    // scrolls sideways.
    void setScreenGrid(LineLayoutHost::GridColumns columns);
    LineLayoutHost::GridColumns screenGrid() const;
    // The screen's column count; 0 while unknown (rows then wrap at the
    // text area's width).
    void setScreenColumns(int32_t columns);

private:
    // Binds the scroll state's hooks to this editor (idempotent).
    ScrollState* boundScrollState();
    int64_t maxTopDisplayLine() const;

    int32_t wrapMode_ = 0;
    int32_t wrapColumns_ = 0;
    int32_t wrapWidth_ = 0;
    bool wrapStale_ = false;
    LineLayoutHost::GridColumns screenGrid_ = nullptr;
    int32_t screenColumns_ = 0;
    bool wrapSymbolVisible_ = false;

public:

    // ---- Paint frame, resize and caret blink (the widget layer drives them) ----------
    // One paint of the rectangle (client coordinates) on a bound surface: wraps
    // and waits for the styling of the rows it needs, reports the shown lines,
    // pending container changes and the paint, then paints the margins, the
    // rows and the area below them. Stops early when the paint is abandoned.
    void paint(Surface& surface, const Rectangle& rectangle);
    // The bytes the display lines top to last show, of [start, end) they span.
    std::pair<int64_t, int64_t> shownBytes(int64_t top, int64_t last, int64_t start, int64_t end);
    // The viewport changed size (the widget's resize event).
    void clientResized(const QSize& oldSize, const QSize& size);
    // The 100 ms tick: the caret blink, and the pointer again while captured.
    void tick();
    // From the idle step: the passes a typed key's refresh held, once its frame was painted.
    void resumePaintedTerminalTasks();
    // The blink counts a full period again (the tick was switched).
    void resetCaretCountdown() { caretCountdown_ = caretState_ >> 3; }
    void setCaretBlink(bool on);
    // Seconds; the period is at least 100 ms.
    void setCaretPeriod(double seconds);
    // Repaints the display lines on screen that hold a caret.
    void invalidateCarets();
    // The blink's repaint: the host cursor's cell in a terminal's remote
    // mode, whose caret line does not change with the phase; else the
    // caret lines.
    void invalidateBlinkingCarets();
    // The width of "9" in the number margin's style, measured once per style refresh.
    double marginDigitWidth();
    // A press captures the mouse (message 2384); the widget stores its capture only then.
    bool mouseDownCaptures() const { return mouseDownCaptures_; }
    void updateTimestampMarginWidths();
    // The phase in which text with the blink attribute shows.
    bool textBlinkPhase() const { return textBlinkPhase_; }
    // Set by the widget around a redraw of everything (a scroll of more than a page).
    bool willRedrawAll() const { return willRedrawAll_; }
    void setWillRedrawAll(bool on) { willRedrawAll_ = on; }

private:
    // Posts the navigation report when the main caret moved since the last one.
    void notifyNavigate();

    double digitWidth_ = -1.0;
    bool wrapWidthPending_ = false;
    bool willRedrawAll_ = false;

public:

    // ---- Content kinds and terminal ---------------------------------------------------
    // What setting a content kind, hex mode or key mode switches besides the
    // value (the plain setters above only store it).
    void applyContentKind(int32_t kind);
    void applyHexMode(bool on);
    // Base 2..36; anything else, or the current base, is ignored.
    void setHexBase(int32_t base);
    void setHexColumns(int32_t columns);
    void setHexGroup(int32_t group);
    int32_t hexColumns() const { return hexColumns_; }
    int32_t hexGroup() const { return hexGroup_; }
    // The extra space before the cell of a position, and the width of a full fixed-width line.
    double columnGapUnits(const SelectionPosition& position) const;
    double fixedLineWidth();

    // ---- Fixed-width cells (EditorHexCells.cpp) ---------------------------------------
    // The digit cell at *cursor (its virtual space is the digit index) and the
    // text-column cell at *cursor: each gives the cell's text and answers its
    // width, then moves the cursor to the next cell.
    double nextHexDigit(SelectionPosition* cursor, QString* text) const;
    double nextTextCell(SelectionPosition* cursor, QString* text) const;
    // The first byte of the text-column cell that shows position: the start
    // of the well-formed character holding it, else position itself.
    int64_t textCellStart(int64_t position) const;

    // Terminal content. Key modes as scripts see them: RemoteMode 8 and
    // LocalMode 16 for a terminal, the internal mode for anything else.
    int32_t scriptKeyMode() const;
    void applyKeyMode(int32_t mode);
    bool hasCommandCaretWord() const { return hasCommandCaretWord_; }
    bool followsInputPosition() const { return followInputPosition_; }
    // Applies one refresh of the terminal emulator to the read-only document.
    void terminalSnapshotText(const struct TerminalSnapshot& snapshot);
    // The first line of the terminal screen in the document.
    int64_t screenFirstLine() const;
    void reconnectSeparator();
    int32_t screenColumnAt(Point point) const;
    Point screenPointAt(Point point) const;
    int32_t screenRowAt(Point point) const;
    void scrollToTerminalCursor();
    void clearScrollback();
    void appendOwnText(const QByteArray& text);
    // Empty outside terminal content, and for a display line outside the document.
    QString lineTimestampText(int64_t displayLine, bool format, bool remote) const;

private:
    void appendTerminalText(int64_t position, const QByteArray& text);
    void replaceTerminalLine(int64_t position, int64_t length, const QByteArray& text);
    void applyTerminalAttributes(int64_t base, const class Uint64RunStyles* runs);
    void placeInputPosition(const TerminalSnapshot& snapshot);
    void clampCaretDigits();
    // Output that streams in (a refresh after another within one tick) leaves
    // the document's background passes stopped: queued after every refresh,
    // each pass was cancelled by the next refresh, and the wait for it to stop
    // held the event loop. The tick queues them again once the output rested
    // for a whole tick, and at least once a second while it streams.
    // A lone refresh (a typed key's echo) queues them once it is painted:
    // queued at once they took a core from the paint that shows the key.
    void resumeHeldTerminalTasks();

    bool terminalTasksHeld_ = false;
    bool terminalTasksAfterPaint_ = false;
    bool terminalTasksPainted_ = false;
    int32_t terminalRefreshesThisTick_ = 0;
    int32_t terminalTicksHeld_ = 0;
    // Each refresh holds the rows it scrolled out of sight back from the
    // background wrap until the output rests: wrapped between the refreshes
    // of a flood, they took a tenth of the window's thread from the screen
    // and the keys. The rows shown are wrapped as they are painted.
    void releaseWrapBacklog();
    bool wrapBacklogHeld_ = false;
    int32_t ticksWithoutRefresh_ = 0;

    bool hasCommandCaretWord_ = false;
    int32_t commandCaretWord_ = 0;

public:

    // ---- Scroll-bar images and the composition's host ----------------------------------
    // The marks image for a groove of that size and the preview of the display
    // lines around a fraction of the document (0 top, 1 bottom), each drawn on
    // a surface the widget layer supplies and bound here to a new pixmap.
    QPixmap renderScrollBarMarks(Surface& surface, double width, double height);
    QPixmap renderLinePreview(Surface& surface, double fraction);
    // The wrap width the composition wraps at; -1 while lines are not wrapped.
    double preeditWrapWidth() const;
    // The call tip, coloured from this editor's view style.
    CallTip& callTip() { return *callTip_; }

private:
    std::unique_ptr<CallTip> callTip_;
    std::unique_ptr<EditorPreeditHost> preeditHost_;
    std::unique_ptr<EditorScrollMarksHost> scrollMarksHost_;

public:

    // ---- Find, match highlighting, pair and fold highlighting -------------------------
    // (EditorFind.cpp, EditorFindMessages.cpp, EditorMatchHighlight.cpp,
    // EditorPairHighlight.cpp.) Requests travel as QSharedPointer<SearchRequest>;
    // a run writes its count, status bits and message back into the request.
    // Find all, replace all (one undo action "Replace All") or count: the number of matches.
    int32_t runSearchAll(SearchRequest& request);
    // Find next or previous, or replace the current match and find the next:
    // the start of the match now selected, -1 when none.
    int64_t runSearchNext(SearchRequest& request);
    // A request whose run set SearchRequest::Paused waits here for its paused
    // search (run it with Document::searchInBackground, then go on with
    // resumeSearchAll or run the request again; either drops the pause).
    const PausedSearch* pausedSearch() const { return paused_.get(); }
    // Goes on with a paused find all, replace all or count once the document
    // holds the paused search's answer: as runSearchAll. Ends the request with
    // "search stopped" when the text changed in between.
    int32_t resumeSearchAll(SearchRequest& request);
    void dropPausedSearch() { paused_.reset(); }
    void resetIncrementalSearch();
    // The main range's text, or the word around an empty one; empty over
    // several lines; at most 1 MiB.
    QByteArray currentSearchText();
    // Matches of the request between start and end (backwards when end <
    // start): the spans of the count-th match, one {"start", "end"} map per
    // group (one map on the byte path); empty when there is none.
    QVariantList indexOf(SearchRequest& request, int64_t start, int64_t end, int64_t count);
    // Keeps the in-selection scope while the main range lies inside one of its
    // ranges, and forgets where an incremental search began.
    void updateFindStateOnSelectionChange();
    // The ranges an in-selection search is limited to (empty: none).
    std::vector<std::pair<int64_t, int64_t>> searchScope() const;
    // Sets or clears the in-selection scope from the selection, as a request does.
    void updateSearchScope(bool inSelection);

    // Match highlighting through the document's three match scanners.
    void highlightSearchResults(const std::shared_ptr<DeluxeRegex>& pattern, bool inSelection);
    void highlightMarks(const std::shared_ptr<DeluxeRegex>& pattern);
    void highlightWordUnderCaret();
    void setHighlightCaretWord(bool on);
    bool highlightsCaretWord() const { return highlightWordUnderCaret_; }
    void updateHighlightWindow();
    bool isHighlightBusy() const;
    // Slot 2's match count (high 32 bits) and current index (low 32 bits); -1 without the scanner.
    int64_t foundMatchAt() const;
    bool hasFoundMatches() const;

    // Pair highlight: 0 matched, 1 error, 2 none; with the regions and the highlighted guide column.
    void updatePairHighlight();
    void setHighlightPair(bool on);
    uint8_t pairHighlightKind() const { return pairKind_; }
    const QByteArray& pairStyleKey() const { return pairStyleKey_; }
    int32_t highlightedGuideColumn() const { return highlightGuide_; }
    std::vector<std::pair<int64_t, int64_t>> pairHighlightRegions() const;
    // Fold highlight; position -1 means the main caret.
    void updateFoldHighlight(int64_t position, bool byPointer);
    void setHighlightFold(bool on);
    // Moves the highlight to the fold of the display line under the point;
    // answers that line's fold flags (lineFoldFlags); 0 without a fold engine,
    // the fold-highlight setting or a fold margin.
    int32_t foldHighlightAtPoint(Point point);
    bool highlightsFold() const { return highlightFold_; }
    int64_t foldHighlightStart() const { return foldHighlightStart_; }
    int64_t foldHighlightEnd() const { return foldHighlightEnd_; }
    int32_t foldHighlightKind() const { return foldHighlightKind_; }

private:
    QVariant findMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    FindState* findState(bool create);
    void dropFindStateIfEmpty();
    // The search step of runSearchNext over the range set.
    int64_t searchStep(SearchRequest& request, const std::shared_ptr<DeluxeRegex>& regex,
                       const std::shared_ptr<EncodedPattern>& bytes, int64_t from, bool forward, bool wrapPass);
    // The next match that starts in [from, to] (backwards when to < from):
    // start, and end in *end. The text up to subjectEnd is the subject, so
    // that look-arounds and word ends see past where a backward search began.
    int64_t findIn(SearchRequest& request, const std::shared_ptr<DeluxeRegex>& regex,
                   const std::shared_ptr<EncodedPattern>& bytes, int64_t from, int64_t to, int64_t subjectEnd,
                   int64_t* end);
    // Whether a case-blind byte search from `from` that found its match at
    // `to` (or nothing up to it) may have missed one of the engine's, which
    // folds some characters outside ASCII to ASCII letters.
    bool mayFoldPastBytes(SearchRequest& request, int64_t from, int64_t to, int64_t length) const;
    QByteArray replacementFor(SearchRequest& request, bool regexPath, int64_t start, int64_t end);
    // Where a forward walk over matches goes on after the match [start, end]:
    // its end, or past the character an empty match stands before.
    int64_t nextSearchStart(int64_t start, int64_t end) const;
    // The walk of runSearchAll from where the paused state says.
    int32_t walkSearchAll(SearchRequest& request, PausedSearch walk);
    void setWordHighlight(int64_t start, int64_t end);
    void redrawPairRegionsOnScreen();

    // Shared only so that this header need not see FindState.
    std::shared_ptr<FindState> findState_;
    std::unique_ptr<PausedSearch> paused_;
    bool highlightWordUnderCaret_ = false;
    bool highlightFold_ = false;
    bool highlightPair_ = false;

public:

    // ---- Motions, text objects and navigation (EditorMotionKeys.cpp) --------------------
    // The motion engine behind the caret-moving key commands, the text objects
    // and the vi-style motion texts; made on first use.
    ViMotionEngine& motionEngine();
    // The key commands that move carets, select objects, scroll by a line,
    // zoom, cancel, toggle overtype and insert line ends or form feeds;
    // *handled false for any other number.
    QVariant motionKeyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    void selectAll();
    // Location: a Tovik::ScreenLocation (0 top ... 4 bottom).
    void gotoLine(int64_t line, int32_t location);
    // A negative position does nothing.
    void gotoPosition(int64_t position);
    int64_t wordStartPosition(int64_t position, bool onlyWordCharacters) const;

private:
    // Keeps the engine's header out of this one.
    struct MotionEngineDeleter {
        void operator()(ViMotionEngine* engine) const;
    };
    std::unique_ptr<ViMotionEngine, MotionEngineDeleter> motionEngine_;

public:

    // ---- Folding ------------------------------------------------------------------------
    // The fold block around a position (header start to its end) and the
    // display lines of its header and of its end; all -1 when there is none.
    struct FoldBlock {
        int64_t start = -1;
        int64_t end = -1;
        int64_t headerLine = -1;
        int64_t endLine = -1;
    };
    FoldBlock foldRangeAt(int64_t position) const;
    // Bit 0: a fold from above reaches into the line; bit 1: a fold goes on
    // below it (never on the last line); bits 2-3: 1 the end of a fold from
    // above, 2 expanded header, 3 folded header. 0 when the document has no
    // fold engine. line is a display line when displayLine is set.
    int32_t lineFoldFlags(int64_t line, bool displayLine) const;
    FoldCommands& foldCommands() { return *foldCommands_; }
    // Moves a shown fold-block highlight to the block around the position (-1: the main caret).
    void refreshFoldHighlight(int64_t position);

private:
    std::unique_ptr<FoldCommands> foldCommands_;

public:

    // ---- Mouse, drag and drop, copy and paste ------------------------------------------
    // (EditorMousePress.cpp, EditorPointer.cpp, EditorDragDrop.cpp, EditorCopyPaste.cpp)
    // The unit in which a click sequence selects.
    enum SelectionUnit : int32_t {
        CharacterUnit = 0, WordUnit = 1, DisplayLineUnit = 2, DocumentLineUnit = 3,
        FoldUnit = 4, FoldedTextUnit = 5, PairUnit = 6, DocumentUnit = 7
    };
    // A press inside the selection arms a drag; Dragging while this editor's own drag runs.
    enum DragState : int32_t { NoDrag = 0, DragArmed = 1, Dragging = 2 };
    // Pointer movement (also re-issued by the tick while captured) and the release.
    void mouseMove(Point point, int32_t modifiers);
    void buttonUp(Point point, int64_t time, int32_t modifiers);
    // The visible margin whose x interval holds the point's x; -1 for none.
    int32_t marginAtPoint(Point point) const;
    int32_t selectionUnit() const { return selectionUnit_; }
    int32_t dragState() const { return dragState_; }
    void setDragState(int32_t state) { dragState_ = state; }
    bool dropWentOutside() const { return dropWentOutside_; }
    void setDropWentOutside(bool on) { dropWentOutside_ = on; }
    Point pointerPoint() const { return pointerPoint_; }
    // The text of a drag this editor started, filled just before startDrag.
    CopiedText& dragText() { return dragText_; }
    // Whether a drop position may lie in virtual space.
    bool allowsVirtualSpace(bool rectangular) const;
    // Shows, moves or (with an invalid position) hides the drop caret.
    void setDragPosition(const SelectionPosition& position);
    // One undo action "Drag / Drop Text"; the dropped text ends selected.
    void dropText(const SelectionPosition& position, const char* text, int64_t length, bool moving, bool column);
    // Fills the target with the selection's text (whole caret lines when it is
    // empty); without a target only measures. Answers the byte count, or -1
    // when the text is refused whole (above the copy limit, or out of memory;
    // a CopyRefused notice says why) and the target stays empty.
    int64_t copySelectionText(CopiedText* target, const QByteArray& separator, bool onlyIfNotEmpty);
    // The most bytes one copy or drag may carry: the widget layer lowers it to
    // what its clipboard can hold, tests to what they can allocate.
    void setCopyLimit(int64_t bytes) { copyLimit_ = bytes < kMaxCopyBytes ? bytes : kMaxCopyBytes; }
    int64_t copyLimit() const { return copyLimit_; }
    // Posts a CopyRefused notice with the reason.
    void reportCopyRefused(const QString& reason);
    // One undo action "Paste": line copies go above the caret lines, pieces
    // are spread over several carets or the rows of a column.
    void insertPastedText(const char* text, int64_t length, bool lineCopy, bool column, bool selectInserted);
    // The offsets where the lines of a text start (one empty piece for an empty
    // text); with a limit above 0, no pieces at all when there would be more.
    static std::vector<int64_t> splitPieces(const char* text, int64_t length, int64_t limit);
    // Hands a copy with its flags to the clipboard; the widget layer keeps the flags.
    // False when the clipboard did not take the text (then nothing was copied).
    virtual bool copyTextToClipboard(const CopiedText& text)
    {
        copyToClipboard(text.bytes);
        return true;
    }
    // A key press ends any hover (reported at the last pointer point) and
    // keeps a new one from starting until the pointer moves again.
    void endHover();
    bool isHovering() const { return hovering_; }
    // Whether the pointer stands over the marker of a folded region; the range
    // then runs from the position under the pointer to the region's edge.
    bool overHiddenMarker(Point point, SelectionRange* range);

private:
    void selectClick(const SelectionPosition& position, int32_t unit, int32_t modifiers);
    SelectionRange objectRangeAt(const SelectionPosition& position, int32_t unit);
    bool pressAllowsVirtualSpace(int32_t modifiers) const;
    bool pointerAllowsVirtualSpace() const;
    SelectionPosition positionTowardsCaret(Point point, bool virtualSpace);
    bool insideSelection(Point point);
    void notifyMouse(int type, int32_t modifiers, Point point, int64_t position);
    // Posts the plain mouse notice and, over a decorated position, its decoration twin.
    void notifyMouseAndDecoration(int type, int decorationType, int32_t modifiers, Point point, int64_t position);
    void extendToPointer(int32_t modifiers);
    void autoScrollToPointer();
    void notifyHover(bool start, Point point);
    // The widest x of the lines on screen when the scroll width is stale (0 otherwise).
    double staleScrollWidth();
    void updateScrollWidth();

    // What one byte array holds.
    static constexpr int64_t kMaxCopyBytes = INT32_MAX - 64;
    CopiedText dragText_;
    int64_t copyLimit_ = kMaxCopyBytes;
    bool dropWentOutside_ = false;

public:

    // ---- View switches and margins (EditorViewSettings.cpp, EditorMargins.cpp) --------
    // Each setter stores into the view style and repaints only on a change;
    // out-of-range values are clamped (caret width 0..5, line spacing 0..2),
    // unknown caret shapes refused.
    void setCaretShape(int32_t shape);
    void setCaretWidth(double width);
    void setCharSpaceFactor(double factor);
    // Keeps the items that are whole columns of at least 0.
    void setColumnMarkerColumns(const QVariantList& columns);
    void setColumnMarkerStyle(int32_t style);
    void setColumnMarkerVisible(bool on);
    void setHighlightCaretLine(bool on);
    void setIndentGuideStyle(int32_t style);
    void setIndentGuideVisible(bool on);
    void setAlternatingLineColors(bool on);
    void setLineSpaceFactor(float factor);
    void setAlternatingHexColumnColors(bool on);
    void setHexDivisionColumns(int32_t columns);
    void setWhiteSpaceVisibility(int32_t mode);
    void setEolVisible(bool on);
    // The blank pixels left of the margins and right of the text.
    void setTextMargins(int32_t left, int32_t right);
    void setHotspotSingleLine(bool on);
    // False when the scheme refused the zoom (a font would leave 1..72 points).
    bool setZoom(int32_t zoom);
    void notifyZoom();
    void setScreenReversed(bool on);
    // The application's colour scheme for this view; false when it serves no layout.
    bool setThemeScheme(class ThemeColorScheme* theme);
    // The remote caret colour for "line.caret.remote" when a terminal set one,
    // else the named style's foreground or background.
    QColor themeColor(const QByteArray& key, bool foreground) const;

    // The named margins, configured by maps with the keys "name", "index",
    // "visible", "type", "border", "cursor", "alignment", "trackChange",
    // "trackSelection", "width", "leftPadding", "rightPadding" and "mask".
    // Widths and paddings are clamped into their packed fields.
    void setMargin(const QVariantMap& map);
    // Empty for a name no margin has.
    QVariantMap marginDescription(const QByteArray& name) const;
    QStringList marginNames() const;
    void setHiddenMargins(const QStringList& names);
    // False (and no refresh) when no margin has the name.
    bool removeMargin(const QByteArray& name);
    void clearMargins();
    void setMarginTrackChange(bool on);
    // The type of the shown margin whose span holds x, margins laid out from 0; 0 for none.
    int32_t marginTypeAtX(double x) const;

public:

    // ---- Messages -----------------------------------------------------------------------
    // dispatchMessage above runs one editor message. sendMessage is the entry
    // the widget layer calls at the top of its chain: an exception that leaves
    // the handlers becomes the status (2 out of memory, 1 anything else) and
    // the result int 0.
    //
    // Messages carry values and typed handles, never addresses: byte text is a
    // QByteArray or a byte string (byteString), a shared document a document
    // handle, a terminal refresh a QSharedPointer<TerminalSnapshot>, a list a
    // QVariantList of its own. A plain integer where a handle belongs is refused.
    QVariant sendMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    bool isMacroRecording() const { return macroRecording_; }
    // The byte strings copied out of a document travel as the variant type
    // registered (once) under the name "std::string".
    static QVariant byteString(const char* bytes, int64_t length);
    static QVariant byteString(const QByteArray& bytes);
    // The bytes of a QByteArray or byte-string variant; false for any other type.
    static bool bytesOf(const QVariant& value, QByteArray* bytes);
    // A shared document as a script can hold it (messages 2357 and 2358).
    static QVariant documentHandle(const std::shared_ptr<Document>& document);
    static std::shared_ptr<Document> documentOf(const QVariant& handle);

private:
    // The handlers of the four tables; each answers an invalid QVariant for a
    // number it does not take.
    QVariant classicMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    QVariant ownCommandMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    QVariant ownQueryMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    QVariant ownSettingMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    QVariant selectionMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    // The text of an outline item: its fold block, else up to the next item's
    // start when next lies after it; empty when neither gives a range
    // (EditorOutlineText.cpp).
    QString outlineItemText(int item, int next);
    // Rows kept in their own files; *handled false for a number they do not take.
    QVariant viewMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    QVariant accessMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    // ---- Rows of typed object handles (EditorMessagesHandles.cpp) ----
    QVariant handleMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    // ---- end of typed handle rows ----
    // Message 30029's list [path, byte-order mark, codec name or none, start, end]:
    // empty when written, else why nothing was.
    QString writeFileRequest(const QVariant& request);
    void recordMacroMessage(int32_t message, const QVariant& wParam, const QVariant& lParam);
    void applyTerminalSnapshotMessage(const QVariant& handle);
    void writeSnapshotStateDump(const char* label);
    // Parameter checks: a position 0..length, a document line, a display line.
    bool isDocumentPosition(int64_t position) const;
    bool isDocumentLine(int64_t line) const;
    bool isDisplayLine(int64_t displayLine) const;

private:
    friend class SelectionChangeGuard;

    void attachLayout();
    void applyGroupEffects(const QSharedPointer<QEvent>& event);
    void redrawMarginsForLineEvent(int64_t line);
    bool paintHoldsLeftMargins() const;
    bool marginsShowSaveState() const;
    // Redraws the display lines on screen that the selection touches (guard entry and exit).
    void redrawSelection();
    SelectionPosition validForSelection(const SelectionPosition& position) const;
    template <typename Write>
    bool writeRange(int64_t index, const SelectionPosition& position, Write write);
    int64_t screenLineCount() const;

    // Windows and view style.
    Window* mainWindow_ = nullptr;
    Window* marginWindow_ = nullptr;
    bool styleValid_ = false;
    std::unique_ptr<ViewStyle> viewStyle_;
    Rectangle recordedTextRectangle_;

    // Marker images and printing.
    double rgbaImageWidth_ = 0.0;
    double rgbaImageHeight_ = 0.0;
    float rgbaImageScale_ = 100.0f;
    int32_t printMagnification_ = 0;
    int32_t printColourMode_ = 0;
    int32_t printWrapMode_ = 2;
    int32_t forcedPointerShape_ = -1;
    int64_t foldHighlightStart_ = -1;
    int64_t foldHighlightEnd_ = -1;
    int32_t foldHighlightKind_ = 0;

    // Flags.
    bool foldHighlightByPointer_ = false;
    bool hasFocus_ = false;
    bool selectionHidden_ = false;
    bool overtype_ = false;
    bool mouseDownCaptures_ = true;
    bool bufferedDraw_ = true;
    bool buffersAllocated_ = false;

    // Caret.
    int32_t caretState_ = kInitialCaretState;
    QColor remoteCaretColor_;
    bool textBlinkPhase_ = false;
    bool textBlinkSeen_ = false;
    int32_t textBlinkCountdown_ = 500;
    int32_t caretCountdown_ = 0;

    // Pointer and clicks.
    Point pointerPoint_;
    int64_t lastClickTime_ = 0;
    Point lastClickPoint_;
    int32_t dwellTime_ = 10000000;
    int32_t dwellCountdown_ = 10000000;
    int32_t selectionUnit_ = 0;
    int32_t dragState_ = 0;
    SelectionPosition pressPosition_;
    SelectionPosition pointerPosition_;
    SelectionPosition releasePosition_;
    int32_t moveThrottle_ = 0;
    bool hovering_ = false;

    // Display bookkeeping.
    int64_t shownTopLine_ = 0;
    int64_t shownBottomLine_ = 0;
    // A painted row was not measured to its end: idle slices measure it.
    bool widthsPending_ = false;
    int32_t changeReasons_;
    int32_t highlightGuide_ = 0;
    QByteArray pairStyleKey_ = "pair.error";
    int32_t paintState_ = NotPainting;
    bool repaintRequested_ = false;
    Rectangle paintRectangle_;
    bool paintingAllText_ = false;
    bool paintingSuppressed_ = false;

    // Companion objects and further state.
    std::unique_ptr<EditorSelectionHost> selectionHost_;
    std::unique_ptr<Selection> selection_;
    bool macroRecording_ = false;
    bool convertLineEndsOnPaste_ = true;
    bool preeditActive_ = false;
    int32_t contentKind_ = TextContent;
    SelectionPosition inputPosition_;
    bool inputPositionVisible_ = true;
    bool screenReversed_ = false;
    // Changes of the document seen, and the count, undo state, ranges and
    // inserted markers (position, length) after the last command that
    // wrapped code around comments: toggled or uncommented in that state
    // (at once, or after undo and redo lead back to it), only those markers
    // go (block comments do not nest, so the text alone cannot tell which
    // were there before).
    uint64_t modifications_ = 0;
    uint64_t wrappedAt_ = UINT64_MAX;
    uint64_t wrappedUndoSerial_ = 0;
    std::vector<std::pair<int64_t, int64_t>> wrappedRanges_;
    std::vector<std::pair<int64_t, int64_t>> wrappedMarkers_;
    std::vector<std::pair<int64_t, int64_t>>* markerLog_ = nullptr;
    std::shared_ptr<Document> document_;
    Document* doc_ = nullptr;
    LayoutFactory* layoutFactory_ = nullptr;
    // Before the model, which measures through it.
    std::unique_ptr<EditorLineLayoutHost> lineLayoutHost_;
    std::unique_ptr<EditorFixedWidthCells> fixedWidthCells_;
    std::unique_ptr<DisplayLineModel> displayLines_;
    std::unique_ptr<EditorLinePaintHost> linePaintHost_;
    std::unique_ptr<EditorMarginPaintHost> marginPaintHost_;
    std::unique_ptr<LinePainter> linePainter_;
    std::unique_ptr<PreeditText> preeditText_;
    std::unique_ptr<ScrollState> scrollState_;
    int32_t identifier_ = 0;
    int32_t status_ = 0;
    struct PairRegion {
        int64_t start = 0;
        int64_t end = 0;
        int32_t tag = 0;
    };
    uint8_t pairKind_ = 2;
    std::vector<PairRegion> pairRegions_;
    bool debugMode_ = false;
    int32_t keyMode_ = 2;
    SelectionPosition dragPosition_;
    uint64_t notificationMask_ = 0;
    int64_t groupDisplayLines_ = 0;
    int32_t hexColumns_ = 16;
    int32_t hexGroup_ = 1;
    int32_t hexBase_ = -1;
    int32_t hexDigits_ = -1;
    bool hexMode_ = false;
    double fixedLineWidthCache_ = -1.0;
    bool hideCursorOnTyping_ = true;
    bool followInputPosition_ = true;
    bool marginTrackChange_ = true;
    bool drawingPreview_ = false;

public:

    // ---- Snippets (EditorSnippets.cpp) --------------------------------------------------
    // Snippet texts are UTF-8 templates with tab stops (SnippetTemplate). The
    // running stops live in the document's one SnippetSession, kept by a
    // SnippetSessionHolder that every editor of the document finds.
    void cancelSnippetMode();
    bool canExpandSnippet();
    bool canSelectSnippetStop(bool forward);
    // An empty text looks the snippet up by the word before the carets; false
    // only when several snippets have that key and the completion list shows them.
    bool expandSnippet(const QByteArray& text);
    void insertSnippetAtRanges(const QByteArray& text);
    bool isSnippetMode() const;
    void selectSnippetStop(bool forward);
    // Every caret has the same text back to the previous word start, and the
    // same embedded language there (forward: up to the next word end).
    bool sameTextAtCarets(bool forward, bool caseSensitive);
    // The messages 30118 to 30124; *handled false for any other number.
    QVariant snippetMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);

private:
    class SnippetSession* liveSnippetSession() const;
    void dropSnippetSession();
    // Shared only so that this header need not see the holder.
    std::shared_ptr<class SnippetSessionHolder> snippetHolder_;

public:

    // ---- Completion list and call tip (EditorCompletion.cpp, EditorCallTip.cpp) ----------
    // While either pop-up is shown, key commands and presses go to it first
    // (keyCommand, buttonDownWithPopups). Lists travel as
    // std::shared_ptr<CompletionItemList>, never as addresses.
    // The list widget, made on the first non-empty list; without one (no
    // widget layer) nothing is shown.
    virtual std::unique_ptr<CompletionPopup> createCompletionPopup();
    // Makes (or resizes) and shows the call tip's window for the rectangle in
    // client coordinates; null where there is no widget layer.
    virtual QWidget* createCallTipWindow(const Rectangle& rectangle) { return nullptr; }
    // A surface to measure the call tip's text on; without one no tip opens.
    virtual std::unique_ptr<Surface> createMeasuringSurface();
    // Null or an empty list closes the list.
    void showCompletionList(std::shared_ptr<CompletionItemList> list);
    // Reports the cancel (1003) when the list was shown.
    void cancelCompletion();
    // Inserts the current item (a double click on a row too); 0.
    int32_t autoComplete();
    // Brings a list left behind by typing up to the text at the caret, or
    // closes it when nothing completes that text; whether an item is current.
    bool followCompletionToCaret();
    // After a deletion while the list is shown: closes it once the caret
    // went before the typed word, else reports 1004.
    void refilterCompletion();
    void placeCompletionList();
    bool isCompletionVisible() const;
    // -1 / empty / -1 / 0 without a shown list.
    int32_t completionCurrentRow() const;
    QString completionCurrentText() const;
    int64_t completionPosition() const;
    int32_t completionPrefixLength() const;
    // Opens the tip for the main caret at a client point (the top of its line).
    void showCallTip(const QByteArray& text, Point point);
    void callTipClicked();
    void buttonDownWithPopups(Point point, int64_t time, int32_t modifiers);

private:
    // Messages 2099 to 2112 and 2200 to 2214; *handled false for any other number.
    QVariant popupMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    QVariant callTipMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    // The key routing while a pop-up is shown; *handled when the command ends there.
    QVariant popupKeyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled);
    bool callTipKeepsOpen(int32_t message, const QVariant& wParam);
    // Empties and hides the list without a report.
    void hideCompletion();
    CompletionState& completionState();
    // Shared only so that this header need not see the state.
    std::shared_ptr<CompletionState> completion_;
};
