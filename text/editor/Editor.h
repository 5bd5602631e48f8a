#pragma once

#include "text/document/DocWatcher.h"
#include "text/editor/SelectionPosition.h"
#include "text/editor/SelectionRange.h"
#include "text/layout/Window.h"

#include <QColor>
#include <QSharedPointer>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class DisplayLineModel;
class Document;
class EditorSelectionHost;
class FoldCommands;
class EditorFixedWidthCells;
class EditorLineLayoutHost;
class EditorLinePaintHost;
class EditorMarginPaintHost;
class LayoutFactory;
class LinePainter;
class PreeditText;
class QPixmap;
class ScrollState;
class Selection;
class ViewStyle;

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
    virtual void cancelPopups() {}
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
    bool hasFocus() const { return hasFocus_; }
    // The widget's focus; turns the caret on or off with it.
    void setHasFocus(bool on)
    {
        hasFocus_ = on;
        refreshCaretState();
    }
    bool selectionHidden() const { return selectionHidden_; }
    // The terminal has set its reverse-screen mode.
    bool screenReversed() const { return screenReversed_; }
    // The caret colour a terminal set; invalid when it set none.
    const QColor& remoteCaretColor() const { return remoteCaretColor_; }
    // Where something dragged over the view would drop; invalid when nothing is.
    const SelectionPosition& dragPosition() const { return dragPosition_; }
    bool marginTracksChange() const { return marginTrackChange_; }
    bool overtype() const { return overtype_; }
    void setOvertype(bool on) { overtype_ = on; }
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
    // The fold-block highlight: a region start and end (-1, -1 for none).
    void moveFoldHighlight(int64_t start, int64_t end);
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
    QPixmap renderPreview(double fraction, double scale);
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

    // Turns overtype off for its scope (paste).
    class OvertypeSuspension {
    public:
        explicit OvertypeSuspension(Editor* editor) : editor_(editor), saved_(editor->overtype())
        {
            editor_->setOvertype(false);
        }
        ~OvertypeSuspension() { editor_->setOvertype(saved_); }
        OvertypeSuspension(const OvertypeSuspension&) = delete;
        OvertypeSuspension& operator=(const OvertypeSuspension&) = delete;

    private:
        Editor* editor_;
        bool saved_;
    };

    // ---- Editing commands ---------------------------------------------------------
    // Every command runs in one EditScope named after it (EditCommand.h), so it
    // is one undo action; read-only documents make typing and new lines return
    // before opening it. Deletion commands are filled by the deletion work.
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
    bool wrapFitsTextArea() const;
    void updateNumberMarginWidths();

private:
    // Binds the scroll state's hooks to this editor (idempotent).
    ScrollState* boundScrollState();
    int64_t maxTopDisplayLine() const;

    int32_t wrapMode_ = 0;
    int32_t wrapColumns_ = 0;
    int32_t wrapWidth_ = 0;
    bool wrapStale_ = false;
    bool wrapSymbolVisible_ = false;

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

    bool hasCommandCaretWord_ = false;
    int32_t commandCaretWord_ = 0;

public:

    // ---- Find -------------------------------------------------------------------------
    // Filled by the find work; nothing to update while no find state exists.
    void updateFindStateOnSelectionChange() {}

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
    // Bits 2-3: 1 end of a block, 2 expanded header, 3 folded header; 0 when
    // the document has no fold engine. line is a display line when displayLine is set.
    int32_t lineFoldFlags(int64_t line, bool displayLine) const;
    FoldCommands& foldCommands() { return *foldCommands_; }
    // Moves a shown fold-block highlight to the block around the position (-1: the main caret).
    void refreshFoldHighlight(int64_t position);

private:
    std::unique_ptr<FoldCommands> foldCommands_;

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
};
