// The command vocabulary: every command by name with its parameter names,
// which are what the terminal types' group names bind to.
#include "TermFixture.h"

#include "terminal/emulator/TerminalKeyboard.h"

#include <QMetaMethod>
#include <QSet>

#include <gtest/gtest.h>

namespace test_CommandSetTest {

// Reads the invokable methods of SuperCommander from Qt's meta-object and compares them with the
// list in two directions. Each listed signature must be published, and the number of distinct
// published names must equal the length of the list. Together these catch a removed command, a
// renamed parameter, a changed parameter type and a new command that nobody listed. Return types
// are not part of the comparison.
TEST(CommandSet, EveryCommandWithItsParameterNames)
{
    // Each entry must match the text built below character for character: no space after a comma,
    // and types in the normalized form moc stores, where a const QByteArray& parameter reads as
    // QByteArray. The order of entries has no effect on the result, but a repeated entry fails the
    // count at the end, because the set of names holds it once.
    const char* const expected[] = {
        "adjustScreenAlignment()",
        "allowScrollback()",
        "answerBack()",
        "assignUserPreferredSupplementalSet(int type,QByteArray charset)",
        "backIndex()",
        "backspace()",
        "backspaceAsDelete()",
        "bell()",
        "bracketedPasteMode()",
        "carriageReturn()",
        "changeAttributesInRectangularArea(QByteArray area,QByteArray attributes)",
        "checkControlCharacter()",
        "clearTabstop(int type)",
        "copyRectangularArea(QByteArray area,QByteArray destination)",
        "dataType()",
        "deleteCharacter(int count)",
        "deleteColumn(int count)",
        "deleteLine(int count)",
        "doubleLineHeightBottom()",
        "doubleLineHeightTop()",
        "doubleLineWidth()",
        "enableFilterRectangle(QByteArray area)",
        "enableLocatorReports(int mode,int unit)",
        "endGuardedArea()",
        "enterAltKeypadMode()",
        "enterAnsiMode()",
        "eraseCharacter(int count)",
        "eraseLine(int type)",
        "eraseRectangularArea(QByteArray area)",
        "eraseScreen(int type)",
        "eraseSelectiveLine(int type)",
        "eraseSelectiveScreen(int type)",
        "exitAltKeypadMode()",
        "fillRectangularArea(QByteArray area,int character)",
        "formFeed()",
        "forwardIndex()",
        "highlightTracking(int type,QByteArray area)",
        "horizontalTab()",
        "insertCharacter(int count)",
        "insertColumn(int count)",
        "insertLine(int count)",
        "isAltScreen()",
        "keyboardLocked()",
        "lineFeed()",
        "loadLeds(QByteArray types)",
        "marginBottom()",
        "marginLeft()",
        "marginRight()",
        "marginTop()",
        "mediaCopy(int action)",
        "mediaCopyDec(int action)",
        "moveCursor(int line,int column)",
        "moveCursorBackward(int count)",
        "moveCursorColumn(int column)",
        "moveCursorColumnBackward(int column)",
        "moveCursorColumnRelative(int column)",
        "moveCursorDown(int count)",
        "moveCursorForward(int count)",
        "moveCursorLine(int line)",
        "moveCursorLineBackward(int line)",
        "moveCursorLineRelative(int line)",
        "moveCursorNextLine(int count)",
        "moveCursorNextTabstop(int count)",
        "moveCursorPrecedingLine(int count)",
        "moveCursorPrecedingTabstop(int count)",
        "moveCursorUp(int count)",
        "movePagePositionAbsolute(int page)",
        "movePagePositionBackward(int pages)",
        "movePagePositionRelative(int pages)",
        "newLineMode()",
        "nextPage(int pages)",
        "notifyMessage(int type,QByteArray message)",
        "notifyRemoteDirectory(QByteArray url)",
        "option(QByteArray name)",
        "originBottom()",
        "originLeft()",
        "originRight()",
        "originTop()",
        "page()",
        "pages()",
        "precedingPage(int pages)",
        "refreshScreen()",
        "repeatCharacter(int count)",
        "reportDecDeviceStatus(QByteArray types)",
        "reportDeviceAttributesOne()",
        "reportDeviceAttributesThree()",
        "reportDeviceAttributesTwo()",
        "reportDeviceStatus(QByteArray types)",
        "reportTerminalParameters(int type)",
        "requestChecksumOfRectangularArea(int pid,QByteArray area)",
        "requestDecMode(int mode)",
        "requestDisplayedExtent()",
        "requestLocatorPosition(int type)",
        "requestMode(int mode)",
        "requestPresentationStateReport(int type)",
        "requestSelectionOrSetting(QByteArray type)",
        "requestTerminalStateReport(int type)",
        "requestUserPreferredSupplementalSet()",
        "requestXtermTerminfoData(QByteArray names)",
        "resetDecMode(QByteArray modes)",
        "resetHard()",
        "resetKeyModifier(int type)",
        "resetMode(QByteArray modes)",
        "resetSoft()",
        "resetWindowColor(int type,int index)",
        "restoreCursor()",
        "restoreDecMode(QByteArray modes)",
        "restorePresentationState(int type,QByteArray state)",
        "restoreTerminalState(int type,QByteArray state)",
        "reverseAttributesInRectangularArea(QByteArray area,QByteArray attributes)",
        "saveCursor()",
        "saveDecMode(QByteArray modes)",
        "scrollCursorDown()",
        "scrollCursorUp()",
        "scrollDown(int count)",
        "scrollLeft(int count)",
        "scrollNextLine()",
        "scrollRight(int count)",
        "scrollUp(int count)",
        "select7BitC1Control()",
        "select8BitC1Control()",
        "select94CharacterSet(uchar graphic,QByteArray charset)",
        "select96CharacterSet(uchar graphic,QByteArray charset)",
        "selectActiveStatusDisplay(int type)",
        "selectAttributeChangeExtent(int type)",
        "selectCharacterAttribute(int type)",
        "selectGraphicRendition(QByteArray renditions)",
        "selectLocatorEvents(QByteArray events)",
        "selectNumberOfLinesOnScreen(int count)",
        "selectStatusLineType(int type)",
        "selectiveEraseRectangularArea(QByteArray area)",
        "setAllowScrollback(bool allow)",
        "setAnsiConformanceLevelOne()",
        "setAnsiConformanceLevelThree()",
        "setAnsiConformanceLevelTwo()",
        "setCodec(QByteArray name)",
        "setColumnsPerPage(int count)",
        "setConformanceLevel(int level,int mode)",
        "setCursorStyle(int style)",
        "setDecMode(QByteArray modes)",
        "setHorizontalTabstop(int column,bool tabstop)",
        "setKeyModifier(int type,int mode)",
        "setLeftRightMargins(int left,int right)",
        "setLinesPerPage(int count)",
        "setMarginBellVolume(int volume)",
        "setMode(QByteArray modes)",
        "setTopBottomMargins(int top,int bottom)",
        "setUserDefinedKeys(int clear,int lock,int modifier,QByteArray definition)",
        "setWarningBellVolume(int volume)",
        "setWindowAttributes(QByteArray attributes)",
        "setWindowColor(int type,QByteArray colors)",
        "setWindowIcon(QByteArray name)",
        "setWindowIconAndTitle(QByteArray name)",
        "setWindowSize(int rows,int columns)",
        "setWindowTitle(QByteArray name)",
        "setXtermTerminfoData(QByteArray name)",
        "shiftLockingOne()",
        "shiftLockingOneRight()",
        "shiftLockingThree()",
        "shiftLockingThreeRight()",
        "shiftLockingTwo()",
        "shiftLockingTwoRight()",
        "shiftLockingZero()",
        "shiftSingleThree()",
        "shiftSingleTwo()",
        "singleLineWidth()",
        "startGuardedArea()",
        "testConfidence(QByteArray types)",
        "toUnicode(QByteArray text)",
        "verticalTab()",
        "vt52EnterGraphicsMode()",
        "vt52ExitGraphicsMode()",
        "vt52Identify()",
        "vt52Mode()",
        "vt52MoveCursor(uchar line,uchar column)",
        "windowColumns()",
        "windowIcon()",
        "windowRows()",
        "windowTitle()",
        "zmodemReceive()",
        "zmodemSend()"
    };
    QSet<QByteArray> published;
    // Kept apart from the signatures because one name may be published with several parameter
    // lists; moc, for example, adds a shorter entry for each default argument. Those variants
    // enlarge the set of signatures but count as one name here.
    QSet<QByteArray> names;
    int signalCount = 0;
    // The static meta-object is enough, so the test needs no session, transport or screen.
    const QMetaObject& meta = SuperCommander::staticMetaObject;
    // Starting at methodOffset() leaves out what is inherited, such as QObject's own signals and
    // slots, which would otherwise upset both counts.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Must come before the filter below, which skips signals. The comparison adds 1 for a
        // signal and 0 for anything else.
        signalCount += method.methodType() == QMetaMethod::Signal;
        // Method is the kind Qt gives to Q_INVOKABLE functions, so slots are skipped as well as
        // signals and do not count as commands.
        if (method.methodType() != QMetaMethod::Method)
            continue;
        names.insert(method.name());
        // Built by hand because QMetaMethod::methodSignature() gives the types without the
        // parameter names, and the names are what this test guards.
        QByteArray signature = method.name() + "(";
        // The comma goes before each parameter except the first. For moveCursor the text grows
        // from "moveCursor(" to "moveCursor(int line" and then "moveCursor(int line,int column";
        // the closing bracket is added on insertion.
        for (int p = 0; p < method.parameterCount(); ++p)
            signature += (p ? "," : "") + method.parameterTypes()[p] + " " + method.parameterNames()[p];
        published.insert(signature + ")");
    }
    // EXPECT rather than ASSERT lets one run report all missing signatures, each printed by name.
    for (const char* signature : expected)
        EXPECT_TRUE(published.contains(signature)) << signature;
    // Signals are only counted, so adding or removing one means changing this number, while
    // renaming one goes unnoticed here.
    EXPECT_EQ(signalCount, 22);
    // With all listed signatures found, equal counts mean that no published name is absent from
    // the list. An extra parameter list under a listed name still passes, so short forms need no
    // entry of their own.
    EXPECT_EQ(names.size(), int(sizeof expected / sizeof expected[0]));
}

// Runs commands by name with named text parameters, as a terminal type would, and checks the
// effect on the screen or keyboard. Later steps depend on the state left by earlier ones, so their
// order matters.
TEST(CommandSet, ShortFormsSupplyTheirDefaults)
{
    TermFixture t(4, 10);
    // An area alone fills with spaces.
    t.feed("abc");
    // The area is top;left;bottom;right, counted from 1, so this covers the first two cells of the
    // first row: "abc" becomes two spaces and "c".
    EXPECT_TRUE(t.run("fillRectangularArea", {{"area", "1;1;1;2"}}));
    EXPECT_EQ(t.row(0), "  c");
    // A modifier resource without a value takes its default.
    EXPECT_TRUE(t.run("setKeyModifier", {{"type", "1"}, {"mode", "3"}}));
    EXPECT_EQ(t.core().keyboard().modifyCursorKeys(), 3);
    // The value was just set to 3, so reading 2 afterwards shows that the short form wrote its
    // default and did not leave the old value alone.
    EXPECT_TRUE(t.run("setKeyModifier", {{"type", "1"}}));
    EXPECT_EQ(t.core().keyboard().modifyCursorKeys(), 2);
    // A parameter named differently from the command's is not bound.
    EXPECT_FALSE(t.run("moveCursorUp", {{"lines", "2"}}));
    // Counts: 0 moves one, below 0 nothing; scrollLeft ignores 0.
    t.feed("\x1b[4;5H");
    // The address 4;5 put the cursor on row 3, column 4 counted from 0. A count of 0 acts as 1,
    // giving row 2.
    t.run("moveCursorUp", {{"count", "0"}});
    EXPECT_EQ(t.screen().cursorRow(), 2);
    // From row 2 there is room both ways, so treating -3 as one step up or as a move down would
    // show.
    t.run("moveCursorUp", {{"count", "-3"}});
    EXPECT_EQ(t.screen().cursorRow(), 2);
    // Columns count from 1 and 0 is taken as 1, so the cursor goes from index 4 to index 0.
    t.run("moveCursorColumn", {{"column", "0"}});
    EXPECT_EQ(t.screen().cursorColumn(), 0);
    // Moves off the left edge first; at index 0 an ignored -1 would look the same as one cut to
    // the first column.
    t.run("moveCursorColumn", {{"column", "5"}});
    t.run("moveCursorColumn", {{"column", "-1"}});
    // Index 4 is column 5 from the call before, so the negative column changed nothing.
    EXPECT_EQ(t.screen().cursorColumn(), 4);
}

} // namespace test_CommandSetTest
