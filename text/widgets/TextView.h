#pragma once

#include "app/Tovik.h"
#include "text/widgets/EditorWatcher.h"
#include "text/widgets/EditorWidget.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMetaMethod>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class AbstractKitWindow;
class DeluxeRegex;
class DocumentLanguage;
class GrepSnapshot;
class MessageBar;
class QMimeData;
class QTextCodec;
class QTimer;
class SearchRequest;
class Snapshot;
struct CodecDescriptor;

// The scriptable text widget that the terminal, editor and grep views stand
// on. It owns one EditorWidget, talks to the editor core only through editor
// messages, is the widget's EditorWatcher and turns its notifications into
// signals; a notification kind is subscribed in the core only while its
// signal has a receiver. Besides that it keeps the kit scope of its "text."
// settings, the vi-style registers, the caret caches and its one-shot timers.
// Notifications are in TextViewNotifications.cpp, the subscription in
// TextViewSignals.cpp, the setters in TextViewSetters.cpp, saving in
// TextViewSave.cpp and search requests in TextViewSearch.cpp. GUI thread only.
class TextView : public QWidget, public EditorWatcher {
    Q_OBJECT
    Q_PROPERTY(Tovik::KeyMode keyMode READ keyMode WRITE setKeyMode NOTIFY keyModeChanged)
    // Script properties: caret (TextViewScriptCaret.cpp), text (TextViewScriptText.cpp)
    // and scrolling (TextViewScriptView.cpp).
    Q_PROPERTY(qlonglong caretPosition READ caretPosition)
    Q_PROPERTY(qlonglong caretLine READ caretLine)
    Q_PROPERTY(int caretColumn READ caretColumn)
    Q_PROPERTY(qlonglong caretLineOffset READ caretLineOffset)
    Q_PROPERTY(qlonglong length READ length)
    Q_PROPERTY(qlonglong lineCount READ lineCount)
    Q_PROPERTY(qlonglong visibleLineCount READ visibleLineCount)
    Q_PROPERTY(qlonglong scrollLeft READ scrollLeft WRITE setScrollLeft)
    Q_PROPERTY(qlonglong scrollTop READ scrollTop WRITE setScrollTop)
    Q_PROPERTY(int screenLineCapacity READ screenLineCapacity)

public:
    // Makes the editor widget of a view; tests put a widget of their own in.
    using EditFactory = std::function<EditorWidget*(QWidget* parent)>;
    // An empty asker puts the real dialog back. Runs the save dialog: (parent, directory, filter list, selected filter)
    // to the chosen path, empty when cancelled.
    using SaveFileAsker =
        std::function<QString(QWidget* parent, const QString& directory, const QString& filters, const QString& selected)>;

    // contentKind: 0 raw bytes in hexadecimal, 1 text, 2 terminal screen.
    explicit TextView(int contentKind, QWidget* parent = nullptr, const EditFactory& editFactory = EditFactory());
    ~TextView() override;

    EditorWidget* edit() const { return edit_; }
    QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) const;

    // Puts another widget in place of the text (the terminal's login pane).
    void showWidget(QWidget* widget);
    void installEditEventFilter(QObject* filter);

    Q_INVOKABLE virtual QString encoding() const;
    virtual void formatSelection() {}
    Q_INVOKABLE virtual QString save();
    Q_INVOKABLE virtual QString saveAs(const QString& url = QString());
    Q_INVOKABLE QString saveCopyAs(const QString& url = QString());
    Q_INVOKABLE QString saveSelectionAs(const QString& url = QString());
    // The path written, empty when nothing was (cancelled, or failed: the
    // error bar "FileErrorMessage" then tells why).
    virtual QString saveToFile(const QString& url, bool selectionOnly, bool adopt);
    static void setSaveFileAsker(SaveFileAsker asker);
    // The file the view is the editor of; empty for a view of no file.
    virtual QString ownFilePath() const { return QString(); }
    // What a script's save may write (TextViewScriptSave.cpp): the view's own
    // file, or nothing, so that the save dialog asks the user; a key map or a
    // palette can never name another file to write.
    QString scriptSavePath(const QString& url) const;

    // ---- Content and key modes
    void setContentKind(int kind);
    int contentKind() const;
    Q_INVOKABLE bool isBinary() const { return contentKind() == 0; }
    void setViewOnly(bool viewOnly);
    Tovik::KeyMode keyMode() const;
    void setKeyMode(Tovik::KeyMode mode);
    void leaveCommandMode();
    void setLocalModeAllowed(bool allowed);

    // ---- Settings: "text." keys scoped by the view's kit
    QByteArray configScope() const;
    // For a view that belongs to another kit than the window it sits in (a
    // terminal in a side pane of an editor window): names its scope and
    // applies that kit's settings.
    void setConfigScope(const QByteArray& scope);
    QVariant configValue(const QByteArray& key, const QVariant& defaultValue = QVariant()) const;
    void setConfigValue(const QByteArray& key, const QVariant& value);
    AbstractKitWindow* kitWindow() const;
    // Reads every text setting and applies it (TextSettings).
    void applyTextSettings();
    // True for a view whose caret shape and blink come from elsewhere (a
    // terminal's from its session): the text settings leave them alone.
    virtual bool keepsCaretStyle() const { return false; }

    // ---- Highlight switches
    bool isHighlightFoldEnabled() const;
    bool isHighlightPairEnabled() const;
    bool isHighlightCaretWordEnabled() const;
    void setHighlightCaretWord(bool on);
    void setHighlightFold(bool on);
    void setHighlightPair(bool on);
    void updateFoldHighlight();
    void updatePairHighlight();
    bool hasHighlights() const;

    bool isFocusedView() const;

    // ---- Registers
    Q_INVOKABLE QVariant getRegister(const QString& key) const { return registers_.value(key); }
    Q_INVOKABLE void setRegister(const QString& key, const QVariant& value);
    Q_INVOKABLE int removeRegister(const QString& key) { return registers_.remove(key); }

    // ---- Caret (the script-visible ones among them take -1 for the main selection)
    int64_t caretPosition() const;
    Q_INVOKABLE int64_t selectionCaretP(int selection = -1) const;
    Q_INVOKABLE int64_t selectionStartP(int selection = -1) const;
    Q_INVOKABLE int64_t selectionEndP(int selection = -1) const;
    int64_t length() const;
    Q_INVOKABLE QString selectionText(const QString& separator = QString(), bool all = false) const;
    Q_INVOKABLE Tovik::Eol eol() const;
    Q_INVOKABLE void setEol(int eol);
    Q_INVOKABLE void unifyEol(int eol);
    void setSavePoint();
    Q_INVOKABLE void cancelAutoComplete();
    void setUndoEnabled(bool enabled);

    // ---- Timers
    void scheduleCompletionRefresh();
    void restartCompletionRefreshTimer();
    void startHighlightTimer(int ms);
    void startHighlightFinishTimer(int ms);
    void startSearchStatusTimer();
    void startOutlineTimer(int milliseconds) override;

    // ---- Message and progress bars (see TextViewBars.h for showing them)
    MessageBar* messageBar(const QString& id) const;
    void closeMessageBar(const QString& id);
    void removeProgressBar(const QString& name);

    // ---- Search requests
    void highlightMatches(bool flag, const std::shared_ptr<DeluxeRegex>& pattern);
    void resetIncrementalSearch();
    QString currentSearchText() const;
    void findText(bool forward, bool useSelection);
    Q_INVOKABLE void findNext(bool useSelection = false) { findText(true, useSelection); }
    Q_INVOKABLE void findPrevious(bool useSelection = false) { findText(false, useSelection); }
    Q_INVOKABLE void searchOnline(const QString& engine, const QString& query = QString());
    struct SearchStatus {
        QString text;
        Tovik::MessageLevel level = Tovik::WarningMessage;
    };
    SearchStatus searchStatus() const;
    void showSearchStatus(bool onlyWhenText);

    // ---- Setters of the text settings (one editor message each)
    void applyColorScheme();
    void setAlternatingHexColumnColors(bool on);
    void setAlternatingLineColors(bool on);
    void setCaretBlink(bool on);
    void setCaretPeriod(float seconds);
    void setCaretShape(int shape);
    void setCaretWidth(double width);
    void setCharSpaceFactor(double factor);
    void setColumnMarkerColumns(const QVariantList& columns);
    void setColumnMarkerStyle(int style);
    void setColumnMarkerVisible(bool on);
    Q_INVOKABLE void setEolVisible(bool on);
    Q_INVOKABLE void setHexBase(int base);
    void setHexColumns(int columns);
    void setHexDivisionColumns(int columns);
    void setHexGroupChars(int chars);
    void setHiddenMargins(const QStringList& names);
    void setHideCursorOnTyping(bool on);
    void setHighlightCaretLine(bool on);
    void setIndentGuideStyle(int style);
    void setIndentGuideVisible(bool on);
    Q_INVOKABLE void setIndentSize(int size);
    void setLineSpaceFactor(float factor);
    void setMargins(const QVariantList& margins);
    void setMultipleCaretEnabled(bool on);
    Q_INVOKABLE void setTabSize(int size);
    Q_INVOKABLE void setUseTabPosition(int position);
    Q_INVOKABLE void setUseTabStop(bool on);
    void setVirtualSpaceEnabled(bool on);
    void setWhiteSpaceVisibility(int visibility);
    void setWrapColumn(int column);
    void setWrapMode(int mode);
    void setWrapSymbolVisible(bool on);
    Q_INVOKABLE void setZoomFactor(int factor);

    // ======== Script interface: caret, selections and motions (TextViewScriptCaret.cpp)
    // Each method is one editor message (moveTo and its kin two); -1 addresses
    // the main selection.
    qlonglong caretLine() const;
    int caretColumn() const;
    qlonglong caretLineOffset() const;
    Q_INVOKABLE void gotoPosition(qlonglong position);
    Q_INVOKABLE void gotoLine(qlonglong line, Tovik::ScreenLocation location = Tovik::CenterLocation);
    Q_INVOKABLE void setSelection(qlonglong position);
    Q_INVOKABLE void setSelection(qlonglong anchor, qlonglong caret);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectWord();
    Q_INVOKABLE void selectLine();
    Q_INVOKABLE void selectPair();
    Q_INVOKABLE void selectFold();
    Q_INVOKABLE void selectScope();
    Q_INVOKABLE void selectIndentation();
    Q_INVOKABLE void selectParagraph();
    Q_INVOKABLE void moveTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE void selectTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE void selectColumnTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE int selectionCount() const;
    Q_INVOKABLE bool isSelectionEmpty() const;
    Q_INVOKABLE qlonglong selectionAnchorP(int index = -1) const;
    Q_INVOKABLE void setSelectionType(int type, int index = -1);
    Q_INVOKABLE void cancelSelection();
    Q_INVOKABLE void cancelMultipleSelections();
    Q_INVOKABLE void dropSelection(int index = -1);
    Q_INVOKABLE void activateNextSelection();
    Q_INVOKABLE void activatePreviousSelection();
    Q_INVOKABLE void lockSelection();
    Q_INVOKABLE void exchangeCaretAnchor();
    Q_INVOKABLE void invertSelection();
    Q_INVOKABLE void splitSelection();
    Q_INVOKABLE void switchStreamColumn();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();

    // ======== Script interface: text, lines and positions (TextViewScriptText.cpp)
    qlonglong lineCount() const;
    qlonglong visibleLineCount() const;
    Q_INVOKABLE uint charAt(qlonglong position) const;
    Q_INVOKABLE uint charCodeAt(qlonglong position) const;
    Q_INVOKABLE QString subString(qlonglong start, qlonglong end = -1) const;
    Q_INVOKABLE QByteArray subData(qlonglong start, qlonglong end = -1) const;
    Q_INVOKABLE QString lineText(qlonglong line) const;
    Q_INVOKABLE qlonglong lineStart(qlonglong line) const;
    Q_INVOKABLE qlonglong lineEnd(qlonglong line) const;
    Q_INVOKABLE qlonglong lineHome(qlonglong line) const;
    Q_INVOKABLE qlonglong lineFromPosition(qlonglong position) const;
    Q_INVOKABLE qlonglong positionFromLine(qlonglong line, qlonglong column) const;
    Q_INVOKABLE qlonglong positionFromPoint(const QPoint& point) const;
    Q_INVOKABLE qlonglong lineFromPoint(const QPoint& point) const;
    Q_INVOKABLE qlonglong visibleLineFromPoint(const QPoint& point) const;
    Q_INVOKABLE qlonglong visibleLineFromPosition(qlonglong position) const;
    Q_INVOKABLE qlonglong visibleLineFromLine(qlonglong line) const;
    Q_INVOKABLE qlonglong visibleLineStart(qlonglong line) const;
    Q_INVOKABLE qlonglong visibleLineEnd(qlonglong line) const;
    Q_INVOKABLE qlonglong wordStart(qlonglong position, bool onlyWord = true) const;
    Q_INVOKABLE qlonglong wordEnd(qlonglong position, bool onlyWord = true) const;
    Q_INVOKABLE qlonglong movePosition(qlonglong position, const QString& command) const;
    Q_INVOKABLE qlonglong movePositionOutsideChar(qlonglong position, bool forward) const;
    Q_INVOKABLE qlonglong promptPosition() const;
    Q_INVOKABLE QString eolString(qlonglong line = -1) const;
    Q_INVOKABLE QVariantList indexOf(const QString& pattern, qlonglong start, qlonglong end, int matchOptions,
                                     int repeat = 1) const;
    Q_INVOKABLE void appendText(qlonglong position, const QByteArray& text, bool scroll = false);
    Q_INVOKABLE bool canUndo() const;
    Q_INVOKABLE bool canRedo() const;
    Q_INVOKABLE bool isReadOnly() const;
    Q_INVOKABLE QString scheme() const;

    // ======== Script interface: folding, margins, scroll-bar marks, scrolling and zoom
    // (TextViewScriptView.cpp). fold and unfold by category are accepted and do nothing.
    qlonglong scrollLeft() const;
    void setScrollLeft(qlonglong offset);
    qlonglong scrollTop() const;
    void setScrollTop(qlonglong line);
    int screenLineCapacity() const;
    Q_INVOKABLE void fold(qlonglong line, bool recursive = false);
    Q_INVOKABLE void fold(qlonglong start, qlonglong end);
    Q_INVOKABLE void fold(const QString& category);
    Q_INVOKABLE void unfold(qlonglong line, bool recursive = false);
    Q_INVOKABLE void unfold(qlonglong start, qlonglong end);
    Q_INVOKABLE void unfold(const QString& category);
    Q_INVOKABLE void toggleFold(qlonglong line);
    Q_INVOKABLE QStringList margins() const;
    Q_INVOKABLE QVariantMap margin(const QByteArray& name) const;
    Q_INVOKABLE void setMargin(const QVariant& margin);
    Q_INVOKABLE void removeMargin(const QByteArray& name);
    Q_INVOKABLE Tovik::MarginType marginFromPoint(const QPoint& point) const;
    Q_INVOKABLE Tovik::MarginType marginUnderMouse() const;
    Q_INVOKABLE void setMarginTrackChange(bool set);
    Q_INVOKABLE void addScrollbarMark(const QString& name, const QString& style, const QVariantList& lines);
    Q_INVOKABLE void removeScrollbarMark(const QString& name);
    Q_INVOKABLE void scrollLineDown();
    Q_INVOKABLE void scrollLineUp();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE int zoomFactor() const;
    Q_INVOKABLE void resetZoom();

    // ======== Script interface: view settings, snippets, completion and focus
    // (TextViewScriptSettings.cpp); the setters with an announcement are above.
    Q_INVOKABLE bool isHexMode() const;
    Q_INVOKABLE void setHexMode(bool hexMode);
    Q_INVOKABLE int indentSize() const;
    Q_INVOKABLE int tabSize() const;
    Q_INVOKABLE Tovik::TextPosition useTabPosition() const;
    Q_INVOKABLE bool useTabStop() const;
    Q_INVOKABLE QString wordSeparators() const;
    Q_INVOKABLE void setWordSeparators(const QString& separators);
    Q_INVOKABLE bool isOvertypeEnabled() const;
    Q_INVOKABLE void setOvertypeEnabled(bool enabled);
    Q_INVOKABLE Tovik::WrapMode wrapMode() const;
    Q_INVOKABLE bool isAutoCompleteVisible() const;
    Q_INVOKABLE void commitAutoComplete();
    // Whether Tab takes an entry of the list: a list that typing left behind
    // is brought up to the text at the caret first, or closed.
    Q_INVOKABLE bool canCommitAutoComplete();
    Q_INVOKABLE bool canExpandSnippet() const;
    Q_INVOKABLE bool expandSnippet();
    Q_INVOKABLE bool isSnippetMode() const;
    Q_INVOKABLE void cancelSnippetMode();
    Q_INVOKABLE bool hasNextSnippetStop() const;
    Q_INVOKABLE bool hasPreviousSnippetStop() const;
    Q_INVOKABLE void jumpToNextSnippetStop();
    Q_INVOKABLE void jumpToPreviousSnippetStop();
    // Whether the editor widget inside has the keyboard focus (the view itself
    // never takes it).
    Q_INVOKABLE bool hasFocus() const;

    // ======== Operations for settings and other components, not script-visible
    // (TextViewOperations*.cpp). Objects travel as typed handles, never as addresses.
    bool isCaretBlink() const;
    int caretShape() const;
    int caretPeriod() const;
    double caretWidth() const;
    bool isHideCursorOnTyping() const;
    bool isMultipleCaretEnabled() const;
    bool isVirtualSpaceEnabled() const;
    void setReadOnly(bool readOnly);
    void clearAll();
    bool isModified() const;
    // Appends even to a read-only view, which stays read-only afterwards.
    void forceAppendText(int64_t position, const QByteArray& text);
    // The document handle another view can show with setDocumentPointer.
    QVariant documentPointer() const;
    void setDocumentPointer(const QVariant& handle);
    QTextCodec* codec() const;
    const CodecDescriptor* codecDescriptor() const;
    void setCodecDescriptor(const CodecDescriptor* descriptor);
    DocumentLanguage* currentScheme() const;
    // Emits schemeChanged when the scheme differs from the current one.
    void applyScheme(DocumentLanguage* scheme);
    QByteArray viewState() const;
    void setViewState(const QByteArray& state);
    void setScrollMode(int mode);
    void hidePreview();
    void showPreview(int64_t line);
    bool isHugeFile() const;
    void setHugeStorage(bool huge);
    std::shared_ptr<Snapshot> createSnapshot() const;
    // False when the document refused the chunk: the file is then not fully
    // loaded, and the view's file-error bar says so.
    bool insertLoadedChunk(int64_t position, int first, int last, const QByteArray& bytes,
                           const QByteArray& lineEnds);
    bool revealPosition(int64_t position);
    int64_t selectionLength() const;
    QByteArray selectionData(const QByteArray& separator, bool skipEmpty) const;
    int64_t columnOfPosition(int64_t position) const;
    int lineIndentation(int64_t line) const;
    int64_t lineIndentPosition(int64_t line) const;
    int64_t lineFromVisibleLine(int64_t visibleLine) const;
    int64_t scrollMaximum(int orientation) const;
    int64_t scrollPageStep(int orientation) const;
    QByteArray subDataBytes(int64_t start, int64_t end) const;
    // Per selection; virtual space counts the columns beyond the line end.
    void setSelectionCaretP(int64_t position, int index = -1);
    void setSelectionAnchorP(int64_t position, int index = -1);
    void setSelectionStartP(int64_t position, int index = -1);
    void setSelectionEndP(int64_t position, int index = -1);
    int selectionCaretVirtualSpace(int index = -1) const;
    int selectionAnchorVirtualSpace(int index = -1) const;
    int selectionStartVirtualSpace(int index = -1) const;
    int selectionEndVirtualSpace(int index = -1) const;
    void setSelectionCaretVirtualSpace(int space, int index = -1);
    void setSelectionAnchorVirtualSpace(int space, int index = -1);
    void setSelectionStartVirtualSpace(int space, int index = -1);
    void setSelectionEndVirtualSpace(int space, int index = -1);
    int selectionType(int index = -1) const;
    // Named decoration layers of the document (TextViewOperationsDecoration.cpp).
    void decorate(const QByteArray& name, int64_t start, int64_t end, int value, const QByteArray& text1,
                  const QByteArray& text2);
    void removeDecorationLayer(const QByteArray& name);
    int decorationRunCount(const QByteArray& name) const;
    int decorationRunAt(const QByteArray& name, int64_t position) const;
    int64_t decorationRunStart(const QByteArray& name, int run) const;
    int64_t decorationRunEnd(const QByteArray& name, int run) const;
    int decorationRunValue(const QByteArray& name, int run) const;
    QByteArray decorationRunText(const QByteArray& name, int run) const;
    QByteArray decorationRunTextAlt(const QByteArray& name, int run) const;
    // Inserts the block's bytes at the position with its runs in the layer
    // "Grep"; answers the position the core reports.
    int64_t insertDecoratedText(int64_t position, const QSharedPointer<GrepSnapshot>& block);
    QString lineTimestampText(int64_t visibleLine) const;
    QString lineTimestampTextAlt(int64_t visibleLine, bool format) const;
    void attachFile(const QString& fileName);
    void removeAllMargins();
    void runGrepRequest(const QSharedPointer<SearchRequest>& request);
    // A request of the window's search pane: find or replace all (then the
    // view takes the focus and, after a find all, shows the matches as
    // carets in place of the pane), else one find or replace step. A search
    // of it that runs long goes on off the GUI thread (searchRunningChanged)
    // until it ends or stopSearch; the request then goes on from there.
    void executeSearchRequest(const QSharedPointer<SearchRequest>& request);
    // Ends a request whose search runs off the GUI thread, and the marking
    // of its matches: "search stopped".
    Q_INVOKABLE void stopSearch();
    bool isSearchRunning() const { return !searching_.isNull(); }

    // ---- EditorWatcher
    void onCallTipClicked(int button) override;
    void onCharAdded(int ch, int64_t position, int64_t length) override;
    void onCompleterCanceled() override;
    void onCompleterCharDeleted() override;
    void onCompleterSelected(int64_t position, const QByteArray& text) override;
    void onContainerChanged(int reasons) override;
    void onDecorationChanged(int64_t start, int64_t end) override;
    void onDecorationDoubleClicked(const QPoint& point, int64_t position, int modifiers) override;
    void onDecorationPressed(const QPoint& point, int64_t position, int modifiers) override;
    void onDecorationReleased(const QPoint& point, int64_t position, int modifiers) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void onHighlightFound() override;
    void onHighlightMarked() override;
    void onHighlightWordUnderCaret() override;
    void onHotSpotDoubleClicked(const QPoint& point, int64_t position, int modifiers) override;
    void onHotSpotPressed(const QPoint& point, int64_t position, int modifiers) override;
    void onHotSpotReleased(const QPoint& point, int64_t position, int modifiers) override;
    void onHoverEnter(const QPoint& point, int64_t position) override;
    void onHoverLeave(const QPoint& point, int64_t position) override;
    void onMacroRecorded(int message, const QVariant& wParam, const QVariant& lParam) override;
    void onMarginClicked(int margin, int64_t line, int modifiers) override;
    void onMarginMarkerAdded(int64_t line) override;
    void onMarginMarkerRemoved(int64_t line) override;
    void onMarginStyleChanged(int64_t line) override;
    void onMarginTextChanged(int64_t line) override;
    void onMouseDoubleClicked(const QPoint& point, int64_t position, int modifiers) override;
    void onMousePressed(const QPoint& point, int64_t position, int modifiers) override;
    void onMouseReleased(const QPoint& point, int64_t position, int modifiers) override;
    void onNavigated(int64_t position, int64_t rangeStart, int64_t rangeEnd) override;
    void onPainted() override;
    void onPasted(int64_t position, int64_t length) override;
    void onSaveStateChanged(bool dirty) override;
    void onSchemeAnsiStyleChanged(int64_t start, int64_t end) override;
    void onSchemeFoldChanged() override;
    void onSchemeOutlineChanged() override;
    void onSchemePairChanged() override;
    void onSchemeScopeChanged(int64_t start, int64_t end) override;
    void onShownLinesChanged(int64_t topLine, int64_t bottomLine) override;
    void onTextChange(int64_t position, int64_t inserted, int64_t removed, int64_t lines) override;
    void onTextClientResized(const QSize& oldSize, const QSize& size) override;
    void onTextMultiChanged(int64_t start, int64_t end, int64_t inserted, int64_t removed, int64_t lines,
                            int64_t count) override;
    void onTryModifyReadOnly() override;
    void onUserListCanceled(int listType) override;
    void onUserListCharDeleted(int listType) override;
    void onUserListSelected(int listType, int64_t position, const QByteArray& text) override;
    void onZoomed(int factor) override;
    // The document's and the editor's notices go to the message bar.
    void onOtherNotification(QEvent* event) override;
    QAbstractItemModel* outlineModel() override;
    unsigned outlineItemAt(int64_t position) override;
    int64_t outlinePosition(unsigned id) override;
    void gotoOutlineItem(unsigned id) override;
    void activateOutlineItem(unsigned id) override;

signals:
    void searchRunningChanged(bool running);
    void aboutToCopy(const QMimeData* data);
    void aboutToDrop(const QString& text);
    void aboutToImeCommit(const QString& text);
    void aboutToPaste(const QString& text);
    void callTipClicked(int button);
    void caretPositionChanged();
    void charAdded(int ch, qlonglong position, qlonglong length);
    void completerCanceled();
    void completerCharDeleted();
    void completerSelected(qlonglong position, const QByteArray& text);
    void containerChanged(int reasons);
    void decorationChanged(qlonglong start, qlonglong end);
    void decorationDoubleClicked(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void decorationPressed(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void decorationReleased(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void encodingChanged(const QString& encoding);
    void eolChanged(Tovik::Eol eol);
    void focusIn();
    void focusOut();
    void highlightFoldRequested();
    void highlightFound();
    void highlightMarked();
    void highlightOutlineRequested();
    void highlightPairRequested();
    void highlightWordUnderCaret();
    void hotSpotDoubleClicked(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hotSpotPressed(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hotSpotReleased(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hoverEnter(const QPoint& point, qlonglong position);
    void hoverLeave(const QPoint& point, qlonglong position);
    void indentChanged(Tovik::TextPosition useTabPosition, int indentSize, int tabSize);
    void keyModeChanged(Tovik::KeyMode keyMode);
    void macroRecorded(int message, const QVariant& wParam, const QVariant& lParam);
    void marginClicked(int margin, qlonglong line, Qt::KeyboardModifiers modifiers);
    void marginMarkerAdded(qlonglong line);
    void marginMarkerRemoved(qlonglong line);
    void marginStyleChanged(qlonglong line);
    void marginTextChanged(qlonglong line);
    void mouseDoubleClicked(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void mousePressed(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void mouseReleased(const QPoint& point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void navigated(qlonglong position, qlonglong rangeStart, qlonglong rangeEnd);
    void outlineModelChanged();
    void outlineModelCleared();
    void painted();
    void pasted(qlonglong position, qlonglong length);
    void saveStateChanged(bool dirty);
    void schemeAnsiStyleChanged(qlonglong start, qlonglong end);
    void schemeChanged(const QString& scheme);
    void schemeFoldChanged();
    void schemeOutlineChanged();
    void schemePairChanged();
    void schemeScopeChanged(qlonglong start, qlonglong end);
    void shownLinesChanged(qlonglong topLine, qlonglong bottomLine);
    void textChanged(qlonglong position, qlonglong inserted, qlonglong removed, qlonglong lines);
    void textClientResized(const QSize& oldSize, const QSize& size);
    void textMultiChanged(qlonglong start, qlonglong end, qlonglong inserted, qlonglong removed, qlonglong lines,
                          qlonglong count);
    void tryModifyReadOnly();
    void userListCanceled(int listType);
    void userListCharDeleted(int listType);
    void userListSelected(int listType, qlonglong position, const QByteArray& text);
    void zoomed(int factor);

public slots:
    void onOptionChanged(QByteArray key, const QVariant& value);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;
    void contextMenuEvent(QContextMenuEvent*) override {}
    bool event(QEvent* event) override;

private:
    // Runs the request in the editor core; a search that pauses goes on in
    // the document's background search.
    void runSearchRequest(const QSharedPointer<SearchRequest>& request, bool resume);
    void searchInBackground(const QSharedPointer<SearchRequest>& request);
    void onBackgroundSearchDone(quint64 generation, qint64 answer);
    // Ends the request whose search was stopped: "search stopped".
    void endStoppedSearch();
    void finishSearchRequest(const QSharedPointer<SearchRequest>& request, int found);
    void connectEditSignals();
    void onAboutToCopy(QMimeData* data);
    void copySelectionOnRelease(QEvent* event);
    // Whether a copy that happens by itself (on a mouse selection) may go
    // ahead: a large one is asked about first.
    bool confirmAutomaticCopy(int64_t bytes);
    void onCompletionRefresh();
    void emitIndentChanged();
    // A view placed in a kit window after its settings were read without one
    // reads them again with the kit's scope.
    void adoptKitScope();
    template <typename Signal>
    bool connected(Signal signal) const
    {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }

    mutable QByteArray scopeName_;
    uint8_t flags_ = 3;
    QPointer<EditorWidget> edit_;
    mutable QVariant highlightFold_;
    mutable QVariant highlightPair_;
    QTimer* completionTimer_ = nullptr;
    int64_t completionPosition_ = -1;
    QTimer* highlightTimer_ = nullptr;
    QTimer* highlightFinishTimer_ = nullptr;
    QTimer* outlineTimer_ = nullptr;
    QTimer* searchStatusTimer_ = nullptr;
    // The request whose search runs off the GUI thread, and which run of it
    // an answer belongs to (a stop or a new request makes older ones stale).
    QSharedPointer<SearchRequest> searching_;
    quint64 searchGeneration_ = 0;
    // "Search stopped" stands until the next search: the report of the
    // marking that the stop ends would otherwise blank it.
    bool keepSearchMessage_ = false;
    mutable int64_t caretColumn_ = -1;
    mutable int64_t caretLineOffset_ = -1;
    // The caret position the two caches above were computed for: a script that
    // moves the caret reads them before the notification that resets them arrives.
    mutable int64_t caretCachePosition_ = -1;
    int64_t lastCaretPosition_ = -1;
    QMap<QString, QVariant> registers_;
    // The settings were applied while the view had no kit window.
    bool settingsUnscoped_ = false;
    // Receivers per subscribed notification bit, counted in connectNotify and
    // disconnectNotify: those run under the toolkit's connection lock, where
    // asking for receivers() would deadlock.
    QHash<uint64_t, int> subscribers_;
};
