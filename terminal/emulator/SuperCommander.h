#pragma once

#include "app/SpinLock.h"
#include "app/Tovik.h"
#include "terminal/emulator/ActionHandler.h"
#include "terminal/emulator/ActionParser.h"
#include "terminal/emulator/CodecCharLength.h"
#include "terminal/emulator/OverlongSequence.h"
#include "terminal/emulator/SequenceMemo.h"
#include "terminal/emulator/SequenceStartPairs.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class CommanderHost;
class CommanderWatcher;
class PeriodTimer;
class QMouseEvent;
class QTextCodec;
class QTimer;
class QWheelEvent;
class QWidget;
class Term;
class TermDefinition;
class TermLogSink;
class TermTransfer;
class TermTransport;
class InputPattern;
struct InputPatternContext;
struct TerminalSnapshot;

// The terminal end of one session channel: takes the bytes the transport
// received, splits them by the terminal type's input pattern into text and
// named commands, runs those on the emulator core, and writes replies and
// typed keys back. Lives in the session's thread; the view reaches it only
// through asyncMessage and the few fields under codecLock.
// Its invokable methods are the terminal's command vocabulary: a terminal type
// names them in its pattern, scripts call them by name.
class SuperCommander : public QObject, public ActionHandler {
    Q_OBJECT

public:
    enum WindowState {
        FullScreen = 0,
        Lower = 1,
        MaximizeVertically = 2,
        MaximizeHorizontally = 3,
        Maximize = 4,
        Minimize = 5,
        Normal = 6,
        Raise = 7,
        ToggleFullScreen = 8
    };
    Q_ENUM(WindowState)

    // Longest unfinished sequence kept for the next read; past it the
    // sequence is dropped up to its end.
    static constexpr int maxPendingInput = 64 * 1024;
    // A host with this much of its input still waiting gets no further
    // answers to its queries until it reads; and one read of its output gets
    // no more answers than this, however many queries it holds.
    static constexpr int64_t maxWaitingForReplies = 16 * 1024;
    static constexpr int64_t maxRepliesPerRead = 16 * 1024;

    SuperCommander(CommanderHost* session, TermTransport* bridge, QObject* parent = nullptr);
    ~SuperCommander() override;

    void setSession(CommanderHost* session);
    // Pauses or resumes the logging of rows when the logger is attached
    // here: rows written while paused are marked not to be logged.
    void setLoggerPaused(TermLogSink* logger, bool paused);
    // The transport channel this commander reads and writes (an SSH shell
    // channel); null where the transport has only one stream.
    void setChannel(void* channel) { channel_ = channel; }
    void setTerm(const QByteArray& name);
    // The core; shared so that the view's thread can keep using the one it
    // holds while the session thread installs a new one.
    QSharedPointer<Term> term() const;
    Term& core() const { return *term_; }
    const TermDefinition* termDefinitionNamed(const QByteArray& name) const;

    QTextCodec* codec() const;
    CharLengthFunction charLength() const;
    // The same for the commander's own thread, the only one that changes them:
    // no lock needed there.
    QTextCodec* ownCodec() const { return codec_; }
    CharLengthFunction ownCharLength() const { return charLength_; }
    void applyCodec(QTextCodec* codec);

    int bridgeRead();
    // Whether typed bytes wait to be sent (any thread).
    bool typedWaiting() const { return typedWaiting_.load(); }
    // Sends what was typed and reads what the transport holds, as the
    // session's loop would: for a thread busy waiting on another channel of
    // the same connection (commander's thread).
    void serveTurn();
    // The transport and channel that a running modem writes to, past the
    // refusal of write() while a transfer owns the line.
    TermTransport* transport() const { return bridge_; }
    void* channel() const { return channel_; }
    virtual int64_t write(const QByteArray& bytes);
    // An answer to the host's own query. Dropped while the host leaves its
    // input unread and past the answers of a read (see maxWaitingForReplies):
    // a host that asks without reading would otherwise pile up answers
    // without end, and a backlog of stale queries (printed in a loop, then
    // interrupted) would feed it answers for minutes; keys typed after them
    // would wait behind all of them; so are the answers to what the host
    // printed before it was interrupted. Typed bytes go to write.
    int64_t writeReply(const QByteArray& bytes);
    virtual void closeChannel() {}
    virtual bool isProtocolOptionOff() const { return false; }
    virtual bool suppressesLocalEcho() const { return false; }
    virtual void parseProtocolInput(const QByteArray& bytes);
    void parseTerminalInput(const QByteArray& bytes, int64_t from, int64_t to);
    const QByteArray& pendingInput() const { return pendingInput_; }
    // Off, every sequence is matched by the pattern: for comparing the two.
    void setSequenceMemoEnabled(bool on) { sequenceMemoEnabled_ = on; }

    // Loggers.
    void writeToLoggers(const QByteArray& text, int kindMask, bool skipPaused, bool unlogged = false);
    void writeBinaryToLoggers(const QByteArray& label, const QByteArray& bytes);
    void writeUnsupportedToLoggers(const QByteArray& text);
    bool hasLoggerOfKind(int kindMask) const;
    void removeLogger(TermLogSink* logger);

    // The transfer that owns the line while it runs; null for none.
    void setTransfer(std::unique_ptr<TermTransfer> transfer);
    void cancelModem(bool sendAbort);

    bool debugTrace() const { return debugTrace_; }
    int scrollbackLimit() const { return scrollbackLimit_; }

    // Requests of the view, from any thread.
    // Typed bytes (keys, pastes), written in the order given at the
    // commander's next turn, or between the slices of a long read: a key,
    // Ctrl+C above all, never waits for megabytes of output to be parsed.
    void asyncWrite(const QByteArray& bytes);
    void asyncAttachLogger(const QString& name);
    void asyncSetWatcher(CommanderWatcher* watcher);
    void asyncCancelModem(bool sendAbort);
    void asyncResetCodec();
    void asyncResetCharacterSets();
    void asyncResetHard();
    void asyncResetSoft();
    void asyncSetDebugMode(bool on);
    void asyncSetFocus(bool focused);
    void asyncSetRefreshInterval(int milliseconds);
    void asyncSetWindowSize(int rows, int columns);

    // Asked by the view in its own thread, on the core it holds.
    QByteArray keySequence(int key, int modifiers, const QString& text) const;
    bool isApplicationKey(int key, int modifiers) const;
    bool wantsMouseEvent(const QMouseEvent* mouse, const QWheelEvent* wheel) const;
    // In the commander's thread, with copies of the view's events, which it
    // deletes; the cell under the pointer, 0-based.
    void mouseReport(const QMouseEvent* mouse, const QWheelEvent* wheel, int row, int column);

    // The view as a widget, for the window reports; null without one.
    QWidget* viewWidget() const;
    // Titles restored from the title stacks.
    void setWindowTitleText(const QString& title);
    void setWindowIconText(const QString& icon);

    // The view's answers, blocking; fallbacks without a view.
    int mapToScreenColumn(QPoint point);
    QPoint mapToScreenPoint(QPoint point);
    int mapToScreenRow(QPoint point);
    QColor requestWindowColor(const QString& key, bool foreground);

    const MethodTable& methodTable() const override;
    const QList<QByteArray>& actionScopes() const override;

    // The commander itself.
    Q_INVOKABLE void checkControlCharacter();
    Q_INVOKABLE Tovik::DataType dataType() const { return Tovik::DataType(sessionDataType_); }
    Q_INVOKABLE QVariant option(const QByteArray& name) const;
    Q_INVOKABLE void refreshScreen();
    Q_INVOKABLE void setCodec(const QByteArray& name);
    Q_INVOKABLE QString toUnicode(const QByteArray& text) const;

    // Cursor movement.
    Q_INVOKABLE void moveCursor(int line = 1, int column = 1);
    Q_INVOKABLE void moveCursorUp(int count = 1);
    Q_INVOKABLE void moveCursorDown(int count = 1);
    Q_INVOKABLE void moveCursorForward(int count = 1);
    Q_INVOKABLE void moveCursorBackward(int count = 1);
    Q_INVOKABLE void moveCursorColumn(int column = 1);
    Q_INVOKABLE void moveCursorColumnBackward(int column = 1);
    Q_INVOKABLE void moveCursorColumnRelative(int column = 1);
    Q_INVOKABLE void moveCursorLine(int line = 1);
    Q_INVOKABLE void moveCursorLineBackward(int line = 1);
    Q_INVOKABLE void moveCursorLineRelative(int line = 1);
    Q_INVOKABLE void moveCursorNextLine(int count = 1);
    Q_INVOKABLE void moveCursorPrecedingLine(int count = 1);
    Q_INVOKABLE void moveCursorNextTabstop(int count = 1);
    Q_INVOKABLE void moveCursorPrecedingTabstop(int count = 1);
    Q_INVOKABLE void carriageReturn();
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void horizontalTab();
    Q_INVOKABLE void lineFeed();
    Q_INVOKABLE void formFeed();
    Q_INVOKABLE void verticalTab();
    Q_INVOKABLE void backIndex();
    Q_INVOKABLE void forwardIndex();
    Q_INVOKABLE void scrollCursorDown();
    Q_INVOKABLE void scrollCursorUp();
    Q_INVOKABLE void scrollNextLine();
    Q_INVOKABLE void saveCursor();
    Q_INVOKABLE void restoreCursor();

    // Tab stops.
    Q_INVOKABLE void clearTabstop(int type = 0);
    Q_INVOKABLE void setHorizontalTabstop(int column = -1, bool tabstop = true);

    // Scrolling and margins.
    Q_INVOKABLE void scrollUp(int count = 1);
    Q_INVOKABLE void scrollDown(int count = 1);
    Q_INVOKABLE void scrollLeft(int count = 1);
    Q_INVOKABLE void scrollRight(int count = 1);
    Q_INVOKABLE void setTopBottomMargins(int top = -1, int bottom = -1);
    Q_INVOKABLE void setLeftRightMargins(int left = -1, int right = -1);
    Q_INVOKABLE int marginTop() const;
    Q_INVOKABLE int marginBottom() const;
    Q_INVOKABLE int marginLeft() const;
    Q_INVOKABLE int marginRight() const;
    Q_INVOKABLE int originTop() const;
    Q_INVOKABLE int originBottom() const;
    Q_INVOKABLE int originLeft() const;
    Q_INVOKABLE int originRight() const;

    // Editing.
    Q_INVOKABLE void insertCharacter(int count = 1);
    Q_INVOKABLE void insertColumn(int count = 1);
    Q_INVOKABLE void insertLine(int count = 1);
    Q_INVOKABLE void deleteCharacter(int count = 1);
    Q_INVOKABLE void deleteColumn(int count = 1);
    Q_INVOKABLE void deleteLine(int count = 1);
    Q_INVOKABLE void eraseCharacter(int count = 1);
    Q_INVOKABLE void eraseLine(int type = 0);
    Q_INVOKABLE void eraseSelectiveLine(int type = 0);
    Q_INVOKABLE void eraseScreen(int type = 0);
    Q_INVOKABLE void eraseSelectiveScreen(int type = 0);
    Q_INVOKABLE void repeatCharacter(int count = 1);

    // Renditions, protection and modes.
    Q_INVOKABLE void selectGraphicRendition(const QByteArray& renditions = QByteArray());
    Q_INVOKABLE void startGuardedArea();
    Q_INVOKABLE void endGuardedArea();
    Q_INVOKABLE void setMode(const QByteArray& modes = QByteArray());
    Q_INVOKABLE void resetMode(const QByteArray& modes);
    Q_INVOKABLE void setDecMode(const QByteArray& modes = QByteArray());
    Q_INVOKABLE void resetDecMode(const QByteArray& modes);
    Q_INVOKABLE void enterAltKeypadMode();
    Q_INVOKABLE void exitAltKeypadMode();
    Q_INVOKABLE void enterAnsiMode();
    Q_INVOKABLE bool vt52Mode() const;
    Q_INVOKABLE bool isAltScreen() const;
    Q_INVOKABLE bool keyboardLocked() const;
    Q_INVOKABLE bool newLineMode() const;
    Q_INVOKABLE bool backspaceAsDelete() const;
    Q_INVOKABLE bool bracketedPasteMode() const;
    Q_INVOKABLE bool allowScrollback() const;
    Q_INVOKABLE void setAllowScrollback(bool allow);

    // Pages.
    Q_INVOKABLE void movePagePositionAbsolute(int page = 1);
    Q_INVOKABLE void movePagePositionRelative(int pages = 1);
    Q_INVOKABLE void movePagePositionBackward(int pages = 1);
    Q_INVOKABLE void nextPage(int pages = 1);
    Q_INVOKABLE void precedingPage(int pages = 1);
    Q_INVOKABLE int page() const;
    Q_INVOKABLE int pages() const;

    // Bell, LEDs and printing.
    Q_INVOKABLE void bell();
    Q_INVOKABLE void setMarginBellVolume(int volume = 0);
    Q_INVOKABLE void setWarningBellVolume(int volume = 0);
    Q_INVOKABLE void loadLeds(const QByteArray& types = QByteArray("0"));
    Q_INVOKABLE void mediaCopy(int action = 0);
    Q_INVOKABLE void mediaCopyDec(int action);

    // Identification, reports and requests.
    Q_INVOKABLE void answerBack();
    Q_INVOKABLE void reportDeviceAttributesOne();
    Q_INVOKABLE void reportDeviceAttributesTwo();
    Q_INVOKABLE void reportDeviceAttributesThree();
    Q_INVOKABLE void vt52Identify();
    Q_INVOKABLE void vt52MoveCursor(uchar line, uchar column);
    Q_INVOKABLE void reportDeviceStatus(const QByteArray& types);
    Q_INVOKABLE void reportDecDeviceStatus(const QByteArray& types);
    Q_INVOKABLE void reportTerminalParameters(int type = 0);
    Q_INVOKABLE void requestChecksumOfRectangularArea(int pid, const QByteArray& area);
    Q_INVOKABLE void requestDisplayedExtent();
    Q_INVOKABLE void requestMode(int mode);
    Q_INVOKABLE void requestDecMode(int mode);
    Q_INVOKABLE void saveDecMode(const QByteArray& modes);
    Q_INVOKABLE void restoreDecMode(const QByteArray& modes);
    Q_INVOKABLE void requestPresentationStateReport(int type);
    Q_INVOKABLE void restorePresentationState(int type, const QByteArray& state);
    Q_INVOKABLE void requestSelectionOrSetting(const QByteArray& type);
    Q_INVOKABLE void restoreTerminalState(int type, const QByteArray& state);
    Q_INVOKABLE void requestTerminalStateReport(int type = 0);
    Q_INVOKABLE void requestUserPreferredSupplementalSet();
    Q_INVOKABLE void requestXtermTerminfoData(const QByteArray& names);
    Q_INVOKABLE void setXtermTerminfoData(const QByteArray& name);
    Q_INVOKABLE void selectActiveStatusDisplay(int type = 0);
    Q_INVOKABLE void selectStatusLineType(int type = 0);
    Q_INVOKABLE void testConfidence(const QByteArray& types);

    // Conformance, C1 controls and resets.
    Q_INVOKABLE void setConformanceLevel(int level, int mode = 0);
    Q_INVOKABLE void select7BitC1Control();
    Q_INVOKABLE void select8BitC1Control();
    Q_INVOKABLE void resetHard();
    Q_INVOKABLE void resetSoft();

    // Character sets.
    Q_INVOKABLE void select94CharacterSet(uchar graphic, const QByteArray& charset);
    Q_INVOKABLE void select96CharacterSet(uchar graphic, const QByteArray& charset);
    Q_INVOKABLE void shiftLockingZero();
    Q_INVOKABLE void shiftLockingOne();
    Q_INVOKABLE void shiftLockingTwo();
    Q_INVOKABLE void shiftLockingThree();
    Q_INVOKABLE void shiftLockingOneRight();
    Q_INVOKABLE void shiftLockingTwoRight();
    Q_INVOKABLE void shiftLockingThreeRight();
    Q_INVOKABLE void shiftSingleTwo();
    Q_INVOKABLE void shiftSingleThree();
    Q_INVOKABLE void assignUserPreferredSupplementalSet(int type, const QByteArray& charset);
    Q_INVOKABLE void setAnsiConformanceLevelOne();
    Q_INVOKABLE void setAnsiConformanceLevelTwo();
    Q_INVOKABLE void setAnsiConformanceLevelThree();
    Q_INVOKABLE void vt52EnterGraphicsMode();
    Q_INVOKABLE void vt52ExitGraphicsMode();

    // Rectangular areas, line sizes, protection.
    Q_INVOKABLE void changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes);
    Q_INVOKABLE void reverseAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes);
    Q_INVOKABLE void copyRectangularArea(const QByteArray& area, const QByteArray& destination);
    Q_INVOKABLE void eraseRectangularArea(const QByteArray& area);
    Q_INVOKABLE void selectiveEraseRectangularArea(const QByteArray& area);
    Q_INVOKABLE void fillRectangularArea(const QByteArray& area, int character = 32);
    Q_INVOKABLE void selectAttributeChangeExtent(int type = 0);
    Q_INVOKABLE void selectCharacterAttribute(int type = 0);
    Q_INVOKABLE void doubleLineHeightTop();
    Q_INVOKABLE void doubleLineHeightBottom();
    Q_INVOKABLE void doubleLineWidth();
    Q_INVOKABLE void singleLineWidth();
    Q_INVOKABLE void adjustScreenAlignment();

    // Mouse, locator and keyboard.
    Q_INVOKABLE void enableFilterRectangle(const QByteArray& area);
    Q_INVOKABLE void enableLocatorReports(int mode, int unit = 0);
    Q_INVOKABLE void selectLocatorEvents(const QByteArray& events);
    Q_INVOKABLE void requestLocatorPosition(int type = 0);
    Q_INVOKABLE void highlightTracking(int type, const QByteArray& area);
    Q_INVOKABLE void setKeyModifier(int type, int mode = 2147483647);
    Q_INVOKABLE void resetKeyModifier(int type = -1);
    Q_INVOKABLE void setUserDefinedKeys(int clear = 0, int lock = 0, int modifier = 0,
        const QByteArray& definition = QByteArray());

    // Window, title and colours.
    Q_INVOKABLE void setWindowSize(int rows, int columns);
    Q_INVOKABLE void setLinesPerPage(int count = 24);
    Q_INVOKABLE void setColumnsPerPage(int count = 0);
    Q_INVOKABLE void selectNumberOfLinesOnScreen(int count);
    Q_INVOKABLE int windowRows() const;
    Q_INVOKABLE int windowColumns() const;
    Q_INVOKABLE void setWindowAttributes(const QByteArray& attributes);
    Q_INVOKABLE void setWindowColor(int type, const QByteArray& colors);
    Q_INVOKABLE void resetWindowColor(int type, int index = -1);
    Q_INVOKABLE void setCursorStyle(int style = 1);
    Q_INVOKABLE void setWindowTitle(const QByteArray& name);
    Q_INVOKABLE void setWindowIcon(const QByteArray& name);
    Q_INVOKABLE void setWindowIconAndTitle(const QByteArray& name);
    Q_INVOKABLE QString windowTitle() const;
    Q_INVOKABLE QString windowIcon() const;

    // Host notifications and file transfers.
    Q_INVOKABLE void notifyMessage(int type, const QByteArray& message);
    Q_INVOKABLE void notifyRemoteDirectory(const QByteArray& url);
    Q_INVOKABLE void zmodemReceive();
    Q_INVOKABLE void zmodemSend();

Q_SIGNALS:
    void asyncMessage(int commanderMessage, QVariant wParam, QVariant lParam);
    void bytesRead(QByteArray bytes);
    void charsetChanged(QByteArray name);
    void error(int code, QString info);
    void messageNotified(QString title, QString message);
    void modemError(int code, QString info);
    void modemFinished(bool success);
    void modemProgress(QStringList progresses);
    void moveWindow(QPoint point);
    void remoteDirectoryNotified(QString url);
    void screenChanged(QSharedPointer<TerminalSnapshot> snapshot);
    void screenReversed(bool set);
    void scrollbackErased();
    void setCaretColor(QColor color);
    void setCaretStyle(bool blink, Tovik::CaretShape shape);
    void setCaretVisible(bool visible);
    void setCursorShape(int cursorShape);
    void setScrollBarVisible(bool visible);
    void setWindowState(SuperCommander::WindowState windowState);
    void transferBinary(Tovik::ModemType modemType, Tovik::TransmitType transmitType);
    void windowSizeChanged(int rows, int columns);
    void windowTitleChanged(QString name);

private:
    void parseInSlices(const QByteArray& bytes);
    // Marks the count bytes just read stale as far as the host printed them
    // before a typed interrupt took effect.
    void markStaleBeforeInterrupt(int64_t count);
    // Writes the typed bytes that wait; unparsed is what is left of the read.
    void writeTyped(int64_t unparsed);
    void onAsyncMessage(int commanderMessage, const QVariant& wParam, const QVariant& lParam);
    void attachLogger(const QString& name);
    void dropDeadLoggers();
    void readTextRange(const QByteArray& bytes, int64_t from, int64_t to);
    void readControlInSequence(const QByteArray& bytes, int64_t at, const InputPattern* pattern);
    // cut: the bytes stop short of the read, so a sequence cut at their end waits.
    void parseInput(const QByteArray& bytes, int64_t from, int64_t to, bool cut);
    void doAction(const QByteArray& bytes, const InputPattern& pattern, const InputPatternContext& context, int rc);
    // set: the groups of the window from lowest that the match set, one bit each.
    bool doResolvedAction(const QByteArray& bytes, const InputPatternContext& context, int rc, int lowest,
        uint32_t set);
    void resolveShape(const InputPatternContext& context, int rc, int lowest, uint32_t set);
    // A recalled sequence (shape number entry of the memo) run by the call
    // its shape resolved to; false when it has none and needs doAction.
    bool doRecalledAction(const QByteArray& bytes, const InputPatternContext& context, int rc, int entry);
    struct CommandShape;
    struct RecalledShape;
    // The call of a remembered shape that can run from the places of the
    // memo's reading; null when there is none yet or it needs the groups.
    const RecalledShape* directShape(int entry) const;
    bool callRecalled(const RecalledShape& recalled, const char* data, const SequenceMemo::Reading& reading);
    bool callShape(const CommandShape& shape, const QByteArray& bytes, const InputPatternContext& context);
    // Calls a resolved method whose parameters are all numbers (at most ten).
    void callWithNumbers(const ActionHandler::Method& method, int* values, size_t count);
    void takeUnfinishedCharacter(const QByteArray& data, int64_t& pos);
    void writeTrace(int size);
    void refreshNow();
    void startRefreshPeriod(int interval);
    void writeDeviceAttributes(int index);
    void dropZmodemTimer();
    bool transferRunning() const;

    CommanderHost* session_ = nullptr;
    TermTransport* bridge_;
    void* channel_ = nullptr;
    QSharedPointer<Term> term_;
    CommanderWatcher* watcher_ = nullptr;
    bool debugTrace_ = false;
    bool logPrintable_ = false;
    bool logTerm_ = false;
    QList<QPointer<TermLogSink>> loggers_;
    std::unique_ptr<TermTransfer> modem_;
    PeriodTimer* refreshTimer_ = nullptr;
    int refreshTimerInterval_ = 0;
    std::atomic<int> refreshInterval_{16};
    ActionParser parser_;
    // A sequence's shape: the window of groups a match is read from and which
    // of them are set. A pattern's groups keep their names, so each shape
    // resolves to one method once, and its sequences then call it directly.
    struct CommandShape {
        const std::vector<QByteArray>* names = nullptr;
        int rc = 0;
        uint32_t setGroups = 0;
        // The names and commands of the set groups, held so that their data
        // stays the pattern's own: the same data means the same pattern.
        std::vector<QByteArray> heldNames;
        std::vector<QByteArray> heldCommands;
        QByteArray command;
        // Every parameter a number: the call needs no argument records.
        bool allInt = false;
        // Our own renditions command: its text goes to the core in place,
        // without the argument record's copy (one per word in coloured output).
        bool renditions = false;
        ActionHandler::Resolved resolved;
        // The group each parameter of the method reads.
        std::vector<int> parameterGroups;
    };
    std::array<CommandShape, 16> shapes_;
    SequenceMemo sequenceMemo_;
    SequenceStartPairs startPairs_;
    // The call each remembered shape resolved to, by the memo's shape number;
    // null until it resolved.
    std::vector<std::unique_ptr<RecalledShape>> recalledShapes_;
    uint64_t recalledGeneration_ = 0;
    bool sequenceMemoEnabled_ = true;
    std::vector<ActionArgument> shapeArguments_;
    QByteArray shapeText_;
    QByteArray pendingInput_;
    OverlongSequence overlong_;
    int64_t repliedInRead_ = 0;
    // Output still to parse that the host printed before it was interrupted
    // (a typed key its terminal interrupts on): its queries get no answers,
    // which would reach the shell's prompt as if typed.
    int64_t staleOutput_ = 0;
    // After such a key, on a transport that tells when the host's terminal
    // threw its output away: the count of discards before the key (-1: none
    // awaited), and the key. Until the count moves on, all that is read was
    // printed before the key took effect.
    int64_t awaitedDiscard_ = -1;
    QByteArray interruptKey_;
    SpinLock typedLock_;
    QList<QByteArray> typed_;
    std::atomic<bool> typedWaiting_{false};
    // Where a cut sequence and the next read are joined, kept from read to
    // read: a fresh buffer per read costs more than the copy into it.
    QByteArray joinedInput_;
    QTextCodec* codec_ = nullptr;
    CharLengthFunction charLength_ = nullptr;
    int sessionDataType_ = 0;
    bool checkControlPending_ = false;
    int scrollbackLimit_ = -1;
    QByteArray timestampFormat_;
    QByteArray timestampLongFormat_;
    QByteArray iconName_;
    QString windowTitle_;
    QPointer<QTimer> zmodemTimer_;
    mutable SpinLock codecLock_;
};
