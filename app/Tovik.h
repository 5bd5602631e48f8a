/*
 * Defines plain enumerations with fixed numbers and registers them in one namespace meta-object,
 * which lets Qt translate between values and key names at run time. The key strings are the
 * enumerators as spelled here, so renaming one changes what stored settings and scripts have to
 * say. The enums are unscoped and share the namespace, so an enumerator name can occur only once
 * among them. Sets meant to be combined also get a QFlags type, whose operators are declared after
 * the namespace closes.
 */
#pragma once

#include <QFlags>
#include <QObject>

// The program's shared enumerations. They are registered with the meta-object
// system so that settings store them by key name and scripts see them as the
// frozen global object Tovik.
namespace Tovik {
// Declares the meta-object that the Q_ENUM_NS and Q_FLAG_NS lines below add to; moc has to process
// this header for it to exist.
Q_NAMESPACE

enum Protocol { ProtocolUnknown = 0, ProtocolSerial = 1, ProtocolShell = 2, ProtocolSSH = 3, ProtocolTCP = 4, ProtocolTelnet = 5 };
Q_ENUM_NS(Protocol)

enum SessionState {
    // The numbers do not follow the course of a connection (HostAuthed is 7, HostAuthing 8), so
    // compare states by name and not with "<".
    Unconnected = 0, HostLookup = 1, Connecting = 2, Connected = 3, Bound = 4, Closing = 5, Listening = 6,
    HostAuthed = 7, HostAuthing = 8, HostDenied = 9, HostVerified = 10
};
Q_ENUM_NS(SessionState)

enum SessionAuthState { AuthError = -1, AuthSuccess = 0, AuthDenied = 1, AuthPartial = 2, AuthAgain = 3 };
// Success is 0, so a bare truth test on this type is true for errors and denials.
Q_ENUM_NS(SessionAuthState)

enum ServerKnownState { ServerUnknown = 0, ServerKnown = 1, ServerChanged = 2, ServerMismatched = 3 };
// Changed and mismatched servers are non-zero as well, so test for ServerKnown by name and not for
// "not zero".
Q_ENUM_NS(ServerKnownState)

enum FingerprintType { Sha1 = 0, Md5 = 1 };
Q_ENUM_NS(FingerprintType)

enum TransmitType { Download = 0, Upload = 1 };
Q_ENUM_NS(TransmitType)

enum ModemType { XModem = 0, YModem = 1, ZModem = 2 };
Q_ENUM_NS(ModemType)

// What a session's received bytes are: text for the terminal, or binary data
// that bypasses the emulator.
enum DataType { TerminalData = 0, BinaryData = 1 };
Q_ENUM_NS(DataType)

enum WriteReason { UserWriteReason = 0, SenderWriteReason = 1, SyncInputWriteReason = 2 };
Q_ENUM_NS(WriteReason)

enum LogType { eLogNothing = 0, eLogDebug = 1, eLogPrintable = 2, eLogProtocol = 4, eLogTerm = 8, eLogEverything = 14 };
// eLogEverything is 2 + 4 + 8 = 14 and so leaves out the eLogDebug bit. No flags type is declared
// here, so combining values with "|" gives a plain int.
Q_ENUM_NS(LogType)

enum LogOption { eLogNone = 0, eLogOverwrite = 1, eLogAppend = 2, eLogCheckDontLog = 4 };
Q_ENUM_NS(LogOption)

enum KeyMode { UnknownMode = 0, WidgetMode = 1, NormalMode = 2, CommandMode = 4, RemoteMode = 8, LocalMode = 16, AnyMode = 31 };
// AnyMode is the sum of the five real modes, 1 + 2 + 4 + 8 + 16 = 31; a new mode needs the next
// free bit, 32, and a larger AnyMode.
Q_DECLARE_FLAGS(KeyModes, KeyMode)
Q_FLAG_NS(KeyModes)

enum MessageLevel { NormalMessage = 0, InfoMessage = 1, QuestionMessage = 2, WarningMessage = 3, ErrorMessage = 4, CriticalMessage = 5 };
Q_ENUM_NS(MessageLevel)

enum StandardButton {
    // One bit for each button, in a numbering of its own: QMessageBox::Ok is 1024, which is
    // HelpButton here, so buttons have to be mapped by name and not cast.
    NoneButton = 0, OkButton = 1, YesButton = 2, YesToAllButton = 4, NoButton = 8, NoToAllButton = 16,
    AbortButton = 32, ApplyButton = 64, CancelButton = 128, CloseButton = 256, DiscardButton = 512,
    HelpButton = 1024, IgnoreButton = 2048, ResetButton = 4096, RestoreButton = 8192, RetryButton = 16384,
    UserButton = 32768
};
Q_DECLARE_FLAGS(StandardButtons, StandardButton)
Q_FLAG_NS(StandardButtons)

enum DockArea { UnknownDockArea = 0, LeftDockArea = 1, RightDockArea = 2, TopDockArea = 4, BottomDockArea = 8 };
// The four sides have the same numbers as in Qt::DockWidgetArea.
Q_ENUM_NS(DockArea)

enum Direction { Left = 0, Right = 1, Top = 2, Bottom = 3 };
Q_ENUM_NS(Direction)

enum Orientation { Horizontal = 1, Vertical = 2 };
Q_ENUM_NS(Orientation)

enum CaretShape { LineCaret = 0, BlockCaret = 1, RectangleCaret = 2, UnderlineCaret = 3 };
Q_ENUM_NS(CaretShape)

enum ChangeReason {
    // Single bits, so that one notice can carry several reasons: vertical scrolling together with
    // new content is 2 + 16 = 18.
    NoneChanged = 0, HorizontalScrollChanged = 1, VerticalScrollChanged = 2, HeightChanged = 4, WidthChanged = 8,
    ContentChanged = 16, SelectionChanged = 32, MarginStyleChanged = 64, MarginTextChanged = 128,
    MarkerAdded = 256, MarkerRemoved = 512, WindowMoved = 1024
};
Q_DECLARE_FLAGS(ChangeReasons, ChangeReason)
Q_FLAG_NS(ChangeReasons)

enum Eol { SYSTEM = 0, CR = 1, LF = 2, CRLF = 3, NATIVE = 3 };
// CRLF and NATIVE share the value 3. Both names read as 3, but turning 3 into a name gives the
// first one declared, "CRLF", and a switch cannot have a case for each.
Q_ENUM_NS(Eol)

enum MarginType { MarginUnknown = 0, MarginBlank = 1, MarginFold = 2, MarginNumber = 3, MarginSymbol = 4, MarginText = 5, MarginTimestamp = 6 };
Q_ENUM_NS(MarginType)

enum MatchOption { MatchCase = 1, MatchRegex = 2, MatchWord = 4 };
// There is no enumerator for zero; an empty MatchOptions stands for no option. MatchCase with
// MatchWord is 1 + 4 = 5.
Q_DECLARE_FLAGS(MatchOptions, MatchOption)
Q_FLAG_NS(MatchOptions)

enum SelectionType { StreamSelection = 1, ColumnSelection = 2 };
// Numbering starts at 1, so a zero-initialised value is none of these.
Q_ENUM_NS(SelectionType)

enum TextPosition { Nowhere = 0, Anywhere = 1, LeadingPosition = 2, TrailingPosition = 3, SelectedPosition = 4 };
Q_ENUM_NS(TextPosition)

enum WrapMode { NoWrap = 0, CharWrap = 1, WordWrap = 2 };
Q_ENUM_NS(WrapMode)

enum ScreenLocation { TopLocation = 0, OneQuarterLocation = 1, CenterLocation = 2, ThreeQuarterLocation = 3, BottomLocation = 4 };
Q_ENUM_NS(ScreenLocation)

enum IndentGuideStyle { LookBothGuide = 0, LookForwardGuide = 1, RealGuide = 2 };
Q_ENUM_NS(IndentGuideStyle)

enum LineType { DocumentLine = 0, VisibleLine = 1 };
Q_ENUM_NS(LineType)

enum ColumnMarkerStyle { LineMarker = 0, BackgroundMarker = 1 };
Q_ENUM_NS(ColumnMarkerStyle)

enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };
Q_ENUM_NS(CaseSensitivity)

enum EchoMode { EchoNone = 0, EchoAll = 1, EchoEdit = 2, EchoRandom = 3 };
Q_ENUM_NS(EchoMode)

enum Led { NumLock = 1, Captial = 2, Scroll = 4 };
Q_ENUM_NS(Led)

enum TabSelectionBehavior { SelectLeftTab = 0, SelectRightTab = 1, SelectPreviousTab = 2 };
Q_ENUM_NS(TabSelectionBehavior)

enum TextElideMode { ElideLeft = 0, ElideRight = 1, ElideMiddle = 2, ElideNone = 3 };
Q_ENUM_NS(TextElideMode)

enum ToolButtonPopupMode { DelayedPopup = 0, MenuButtonPopup = 1, InstantPopup = 2 };
Q_ENUM_NS(ToolButtonPopupMode)

enum ToolButtonStyle {
    // The same numbers as in Qt::ToolButtonStyle.
    ToolButtonIconOnly = 0, ToolButtonTextOnly = 1, ToolButtonTextBesideIcon = 2, ToolButtonTextUnderIcon = 3,
    ToolButtonFollowStyle = 4
};
Q_ENUM_NS(ToolButtonStyle)

enum Status { Error = -1, Ok = 0 };
// Ok is 0, so a truth test is true for Error.
Q_ENUM_NS(Status)

enum Charset {
    CharsetUnknown = 0, UserSupplemental = 1, Ascii = 2, DecSpecial = 3, DecAltAscii = 4, DecAltSepcial = 5,
    DecSupplemental = 6, DecTechnical = 7, DecBritish = 8, DecDutch = 9, DecFinnish = 10, DecFrench = 11,
    DecFrenchCanadian = 12, DecGerman = 13, DecItalian = 14, DecNorwegianDanish = 15, DecPortuguese = 16,
    DecSpanish = 17, DecSwedish = 18, DecSwiss = 19, IsoCyrillicSupplemental = 20, IsoGreekSupplemental = 21,
    IsoHebrewSupplemental = 22, IsoLatin1Supplemental = 23, IsoLatin2Supplemental = 24,
    // CharsetMax is one past the last set, which makes it the number of entries, 0 to 25. It is
    // written out by hand, so adding a set means raising it too.
    IsoTurkishSupplemental = 25, CharsetMax = 26
};
Q_ENUM_NS(Charset)

} // namespace Tovik

// Makes "|" on two enumerators give the flags type; without these lines it would give an int,
// which QFlags does not take implicitly.
Q_DECLARE_OPERATORS_FOR_FLAGS(Tovik::KeyModes)
Q_DECLARE_OPERATORS_FOR_FLAGS(Tovik::StandardButtons)
Q_DECLARE_OPERATORS_FOR_FLAGS(Tovik::ChangeReasons)
Q_DECLARE_OPERATORS_FOR_FLAGS(Tovik::MatchOptions)
