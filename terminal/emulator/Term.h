#pragma once

#include "terminal/emulator/TermAttributes.h"
#include "terminal/emulator/TermCell.h"
#include "terminal/emulator/TermRect.h"

#include "terminal/emulator/LocatorState.h"

#include <QByteArray>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMouseEvent;
class QPoint;
class QWheelEvent;
class SuperCommander;
class TermDefinition;
class TermScreen;
class TermLine;
class TerminalKeyboard;
struct TerminalSnapshot;

// The emulator core of one terminal: the mode flags, the terminal type in
// force, the main and alternate screens and the snapshot in progress. Owned by
// its SuperCommander; every command runs in the commander's thread. The view's
// thread reads only the mode flags, the key modes and the screen size, which
// are atomic.
class Term {
public:
    enum Mode {
        AlternateScreenAllowed,
        AutoRepeat,
        LeftRightMarginMode,
        NationalReplacement,
        ScrollbackAllowed,
        ColumnSwitchAllowed,
        AutoPrint,
        BackspaceAsDelete,
        BracketedPaste,
        GuardedArea,
        ClearOnColumnChange,
        CursorVisible,
        ProtectGuarded,
        InsertMode,
        KeyboardLocked,
        LocalEcho,
        MarginBell,
        NewLineMode,
        PrinterController,
        PrintFullScreen,
        PrintNoFormFeed,
        ReverseVideo,
        ReverseWrap,
        ScrollBarVisible,
        JumpScroll,
        EightBitControls,
        AlternateScreenActive,
        WarningBell,
        AlternateScroll,
        FocusReports,
        UrxvtMouse,
        SgrMouse,
        Utf8Mouse,
        X10Mouse,
        AnyEventMouse,
        ButtonEventMouse,
        HighlightMouse,
        NormalMouse,
        ModeCount
    };

    // The largest screen a host or a setting can ask for.
    static constexpr int maxRows = 1000;
    static constexpr int maxColumns = 1000;
    // A logical line that goes on wrapping enters the history in pieces of
    // about this size, cut between rows, each a line of its own. The history
    // and the view keep lines: a line without end would be kept whole at any
    // size, and pieces let the line limit bound the bytes too. Over two
    // hundred rows of an 80-column screen: lines that merely wrap stay whole.
    static constexpr int historyLineBytes = 16 * 1024;

    explicit Term(SuperCommander* commander);
    ~Term();
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    bool mode(Mode m) const { return modes_[m].load() != 0; }
    void setMode(Mode m, bool on) { modes_[m].store(on ? 1 : 0); }
    bool applicationKeypad() const { return applicationKeypad_.load() != 0; }
    void setApplicationKeypad(bool on) { applicationKeypad_.store(on ? 1 : 0); }
    bool applicationCursorKeys() const { return applicationCursorKeys_.load() != 0; }
    void setApplicationCursorKeys(bool on) { applicationCursorKeys_.store(on ? 1 : 0); }
    int conformanceLevel() const { return conformanceLevel_.load(); }
    int operatingLevel() const;
    bool allowScrollback() const;
    bool mouseTrackingOn() const;

    // The terminal type in force; installing a VT-family type turns protectGuarded on.
    void setDefinition(const TermDefinition* definition);
    const TermDefinition* definition() const { return definition_.load(); }

    TermScreen& screen() { return *screen_; }
    TermScreen& mainScreen() { return *mainScreen_; }
    TermScreen* alternateScreen() { return alternateScreen_.get(); }
    bool loggingPaused() const { return loggingPaused_; }
    void setLoggingPaused(bool paused) { loggingPaused_ = paused; }
    int page() const { return page_; }
    int pageCount() const { return pageCount_; }
    uint32_t lastCharacter() const { return lastCharacter_; }
    TerminalKeyboard& keyboard() { return *keyboard_; }
    const LocatorState& locator() const { return locator_; }
    // The keyboard lights as the host set them (Tovik::Led bits): they never
    // reach the desktop's keyboard.
    int leds() const { return leds_.load(); }
    const std::vector<uint32_t>& palette() const { return palette_; }

    // Text input.
    void readText(const QByteArray& bytes) { readText(bytes.constData(), bytes.size()); }
    void readText(const char* data, int64_t size);
    void repeatCharacter(int count);
    // Bytes of an incomplete character kept for the next text input.
    const QByteArray& pendingText() const { return pendingText_; }

    // Cursor, tab stops and line feeds.
    TermCell currentAttributes() const;
    // The same, written over a cell that is kept from call to call.
    void fillCurrentAttributes(TermCell& cell) const;
    void horizontalTab();
    int nextTabstop(int column, int count) const;
    int previousTabstop(int column, int count) const;
    bool isTabstop(int column) const;
    void clearTabstop(int type);
    void setHorizontalTabstop(int column, bool tabstop);
    void carriageReturn();
    void backspace();
    void backIndex();
    void forwardIndex();
    void lineFeed();
    void index();
    void reverseIndex();
    void nextLine();
    void scrollUp(int count);
    void scrollDown(int count);
    void scrollRegion(int count, bool up);
    void restoreCursor();

    // Bell, printing and pages.
    void bell();
    void setMarginBellVolume(int volume);
    void setWarningBellVolume(int volume);
    void loadLeds(const QByteArray& types);
    void mediaCopy(int action);
    void mediaCopyDec(int action);
    void movePage(int page, bool home);

    // VT52.
    void enterAnsiMode();
    void enterVt52Mode();
    bool vt52Mode() const { return conformanceLevel() == 0; }

    // Local echo of line-mode sessions.
    void echoTypedBytes(const QByteArray& bytes, bool show);

    // Character sets.
    int32_t graphicSetFor(unsigned char byte);
    uint16_t mapGraphicCharacter(int32_t charset, unsigned char character) const;
    void select94CharacterSet(unsigned char graphic, const QByteArray& charset);
    void select96CharacterSet(unsigned char graphic, const QByteArray& charset);
    void shiftLocking(int slot, bool right);
    void shiftSingle(int slot);
    void assignUserPreferredSupplementalSet(int type, const QByteArray& charset);
    void setAnsiConformanceLevel(int level);
    void setVt52Graphics(bool on);

    // Erasing, rectangular areas, line sizes.
    int eraseCharacter(int count);
    int eraseInLine(int row, int type, bool selective);
    int eraseInScreen(int type, bool selective);
    // "top;left;bottom;right" in the host's 1-based numbers.
    TermRect parseArea(const QByteArray& text) const;
    void eraseRectangularArea(const QByteArray& area, bool selective);
    void fillRectangularArea(const QByteArray& area, int character);
    void copyRectangularArea(const QByteArray& area, const QByteArray& destination);
    void changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes, bool reverse);
    void setLineSize(bool doubleWidth, int doubleHeight);
    void adjustScreenAlignment();

    // Renditions, modes, screens and resets.
    void selectGraphicRendition(const QByteArray& renditions)
    {
        selectGraphicRendition(renditions.constData(), renditions.size());
    }
    void selectGraphicRendition(const char* renditions, int length);
    // The same with the text already read as its ";"-separated numbers.
    void selectGraphicRendition(const char* renditions, int length, const int* numbers, int count);
    void storeSetting(const QByteArray& selector, const QByteArray& text);
    void setAnsiModes(const QByteArray& modes, bool value);
    void setDecModes(const QByteArray& modes, bool value);
    void saveDecModes(const QByteArray& modes);
    void restoreDecModes(const QByteArray& modes);
    // The DECRQM status: 1 set, 2 reset, 4 permanently reset, 0 not recognised.
    int requestModeValue(int mode, bool reply);
    int requestDecModeValue(int mode, bool reply);
    void switchScreen(bool alternate, bool fresh);
    // A size asked for by the host or the settings: once a size is applied,
    // later ones only when "window.autoAdjustRowsAndColumns" is set.
    void setScreenSize(int rows, int columns);
    // The size of the view the screen is shown in, always applied: a host
    // must follow the window the user resizes.
    void setViewSize(int rows, int columns);
    void setBackColorErase(bool on);
    void setConformanceLevel(int level, int mode);
    void selectC1Controls(bool eightBit);
    void reset(bool hard);
    void resetHard();
    void resetSoft();

    // Reports and requests.
    void sendReply(const char* prefix, const QByteArray& text, const char* final);
    void reportDeviceStatus(const QByteArray& types);
    void reportDecDeviceStatus(const QByteArray& types);
    void reportTerminalParameters(int type);
    void requestDisplayedExtent();
    void requestChecksumOfRectangularArea(int pid, const QByteArray& area);
    void requestSelectionOrSetting(const QByteArray& selector);
    void requestPresentationStateReport(int type);
    void restorePresentationState(int type, const QByteArray& state);
    void restoreTerminalState(int type, const QByteArray& state);
    void requestLocatorPosition();
    // Pe, the event code; row and column -2 ask the view for the cell under
    // the pointer.
    void reportLocatorPosition(int event, int buttons, const QPoint& global, int row = -2, int column = -2);
    void reportFocus(bool in);

    // Window and colour operations.
    void setWindowAttributes(const QByteArray& attributes);
    void setLinesPerPage(int count);
    void setColumnsPerPage(int count);
    void selectNumberOfLinesOnScreen(int count);
    void setWindowColor(int type, const QByteArray& colors);
    void requestWindowColor(int type, int index);
    void resetWindowColor(int type, int index);
    void setCursorStyle(int style);
    bool windowIconified() const { return windowIconified_; }

    // Keys, mouse and locator; keySequence, isApplicationKey and
    // wantsMouseEvent are asked from the view's thread.
    QByteArray keySequence(int key, int modifiers, const QString& text) const;
    bool isApplicationKey(int key, int modifiers) const;
    bool wantsMouseEvent(const QMouseEvent* mouse, const QWheelEvent* wheel) const;
    void mouseReport(const QMouseEvent* mouse, const QWheelEvent* wheel, int row, int column);
    void highlightTracking(int type, const QByteArray& area);
    void enableLocatorReports(int mode, int unit);
    void selectLocatorEvents(const QByteArray& events);
    void enableFilterRectangle(const QByteArray& area);

    // History and the printable log.
    void saveLinesToScrollback(int count);
    // What the next refresh will carry: the rows scrolled off since the last one.
    const TerminalSnapshot& snapshotInProgress() const { return *snapshotBlocks_; }
    void printLine(const QByteArray& text, bool wrapped, bool unlogged);

    // Snapshots.
    void refreshScreen();
    QSharedPointer<TerminalSnapshot> buildSnapshot();
    QByteArray dumpScreen() const;

private:
    struct LineIndex;
    struct TextCodec;

    LineIndex buildLineIndex(TermScreen& screen);
    int appendLogicalLines(TerminalSnapshot& snapshot, const LineIndex& index, int base);
    void dropFinalLineFeed(TerminalSnapshot& snapshot, bool mainPart);
    void dropOldestScrolledLines(TerminalSnapshot& snapshot, int keep) const;
    // Forgets the lines this refresh was to add to the view's history.
    void dropPendingScrollback();
    int cursorOffsetOf(TermScreen& screen) const;
    int64_t writeRun(const unsigned char* data, int64_t size, int64_t p, const TextCodec& codec, int32_t& lowSet,
        int32_t& highSet, bool& stopCall);
    void attachCombining(uint32_t codePoint, TermLine& line, int lastWritten, int R);
    void unsupported(const QByteArray& text) const;
    void applyDecMode(int mode, bool value);
    int xtermDecModeValue(int mode, bool& known) const;
    bool historyWanted() const;
    void clearScreenForReset();
    void applyPalette();
    bool locatorMouseEvent(const QMouseEvent* mouse, int row, int column);
    bool outsideFilter(const QPoint& global);
    void sendMouseReport(int code, int row, int column, bool release);
    void sendHighlightReport(int row, int column);
    void setCursorAgain();
    QByteArray cursorInformation();

    SuperCommander* commander_;
    TermCell lastAttributes_;
    // Read by the view's thread when it encodes keys; VT52 mode swaps it.
    std::atomic<const TermDefinition*> definition_;
    const TermDefinition* savedDefinition_;
    QMap<QByteArray, QByteArray> selectionOrSettingValues_;
    // The last renditions text, the setting report's answer for "m": the
    // first renditionsLength_ bytes of renditionsText_, or renditionsLong_
    // where the length is -1.
    std::array<char, 48> renditionsText_{};
    int renditionsLength_ = 0;
    std::string renditionsLong_;
    // The caret style last sent to the view (0: none since the start or a
    // full reset): each screen keeps a style of its own, the view shows one.
    int shownCursorStyle_ = 0;
    TermScreen* screen_;
    std::unique_ptr<TermScreen> mainScreen_;
    std::unique_ptr<TermScreen> alternateScreen_;
    std::unique_ptr<TerminalSnapshot> snapshotBlocks_;
    int32_t page_ = 0;
    int32_t pageCount_ = 1;
    std::vector<uint32_t> palette_;
    std::vector<bool> paletteSet_;
    std::array<uint32_t, 5> specialColors_{};
    std::array<bool, 5> specialColorValid_{};
    std::vector<bool> specialColorsSet_;
    std::vector<QByteArray> titleStack_;
    std::vector<QByteArray> iconStack_;
    std::unique_ptr<std::map<int, bool>> savedDecModes_;
    std::unique_ptr<TerminalKeyboard> keyboard_;
    std::unique_ptr<std::array<int, 4>> highlightRegion_;
    LocatorState locator_;
    std::atomic<int> leds_{0};
    // Window operations of the host act on this virtual window only.
    bool windowIconified_ = false;
    int windowX_ = 0;
    int windowY_ = 0;
    std::atomic<uint8_t> applicationKeypad_{0};
    std::atomic<uint8_t> applicationCursorKeys_{0};
    uint32_t lastCharacter_ = 0;
    std::array<std::atomic<uint8_t>, ModeCount> modes_;
    std::atomic<int32_t> conformanceLevel_{-1};
    int32_t lastMouseRow_ = -1;
    int32_t lastMouseColumn_ = -1;
    QByteArray pendingText_;
    int32_t appliedRows_ = -1;
    int32_t appliedColumns_ = -1;
    bool loggingPaused_ = false;
    // Bytes of the logical line still open at the end of the history, over
    // every snapshot that carried a piece of it.
    int64_t openHistoryLineBytes_ = 0;
    QByteArray printLine_;
    std::vector<int> numbers_;
};
