#!/usr/bin/env python3
"""Writes the shipped terminal types (vt52.term, vt100.term, vt220.term,
xterm.term and xterm-256color.term) into the folder given as the argument (resources/terminal/terms).

An input pattern names the commands of the terminal's command vocabulary in
its capitalised groups and the commands' parameters in its other groups: a
group named MoveCursor runs moveCursor, a group named line binds the parameter
line.

Command names longer than a group name may be. PCRE2 takes group names of at
most 32 characters, and a few commands are longer
(changeAttributesInRectangularArea, for one). Such a command is named by a
shorter group and the type lists the pair in "input"."aliases": a member whose
name is the group's name and whose value is the command's name. The parser
runs the command of that name, so the command is still invoked by its name;
aliases() below makes the short names, and only for the names that need one.

Each sequence is listed once, with the first of the types vt100 < vt220 <
xterm that has it (and the last, where a later type has a wider form); a
type has every sequence of the types before it. VT52 is
a type of its own, to which the core switches in VT52 mode.
"""
import json
import os
import re
import sys

VT100, VT220, XTERM = 1, 2, 3
MAX_GROUP_NAME = 32

# Short group names for the commands whose names are too long for a group.
SHORT_NAMES = {
    "changeAttributesInRectangularArea": "ChangeAttributesInRectangle",
    "reverseAttributesInRectangularArea": "ReverseAttributesInRectangle",
    "assignUserPreferredSupplementalSet": "AssignUserPreferredSet",
    "requestUserPreferredSupplementalSet": "RequestUserPreferredSet",
}


def group(command):
    """The group name that runs the command."""
    name = SHORT_NAMES.get(command, command[0].upper() + command[1:])
    assert len(name) <= MAX_GROUP_NAME, command
    return name


def aliases(commands):
    return {SHORT_NAMES[c]: c for c in sorted(commands) if c in SHORT_NAMES}


# An absent number leaves its group unset, so that the command's own default
# applies; a command without a short form for a missing parameter needs its
# group set, if only to the empty text.
def n(name):
    return r"(?<%s>\d+)?" % name


def opt2(a, b):
    return r"(?<%s>\d*)(?:;(?<%s>\d+))?;?" % (a, b)


def plist(name):
    return r"(?<%s>[\d;]*)" % name


def csi(params, final, command):
    if final in "|{}":
        final = "\\" + final
    return ("csi", params + "(?<" + group(command) + ">" + final + ")")


def esc(body):
    return ("esc", body)


def raw(text):
    return ("raw", text)


# A string's text: CAN and SUB abort it and ESC cuts it, so none of them is
# ever part of it; an OSC also ends at BEL.
OSC_TEXT = r"[^\x07\x18\x1a\x1b]*"
DCS_TEXT = r"[^\x18\x1a\x1b]*"


# The C0 controls that neither text input nor a command carries out, and an
# ESC that begins nothing: consumed, never shown. The ones with a command
# (ENQ, SO, SI) are matched by it first.
C0_WITHOUT_FUNCTION = r"[\x01-\x06\x0e-\x1f]"


def cmd(command, text):
    """A sequence whose text is given around the command's group: text holds {}."""
    return text.replace("{}", "(?<" + group(command) + ">", 1)


SEQUENCES = [
    # Single C0 controls that text input does not carry out itself.
    (VT100, raw(r"(?<AnswerBack>\x05)")),
    (VT100, raw(r"(?<ShiftLockingOne>\x0e)")),
    (VT100, raw(r"(?<ShiftLockingZero>\x0f)")),
    # Escape sequences with one final byte.
    (VT100, esc(r"(?<SaveCursor>7)")),
    (VT100, esc(r"(?<RestoreCursor>8)")),
    (VT100, esc(r"(?<ScrollCursorDown>D)")),
    (VT100, esc(r"(?<ScrollNextLine>E)")),
    (VT100, esc(r"(?<SetHorizontalTabstop>H)")),
    (VT100, esc(r"(?<ScrollCursorUp>M)")),
    (VT100, esc(r"(?<ReportDeviceAttributesOne>Z)")),
    (VT100, esc(r"(?<EnterAltKeypadMode>=)")),
    (VT100, esc(r"(?<ExitAltKeypadMode>>)")),
    (VT100, esc(r"(?<ResetHard>c)")),
    (VT100, esc(r"#(?<DoubleLineHeightTop>3)")),
    (VT100, esc(r"#(?<DoubleLineHeightBottom>4)")),
    (VT100, esc(r"#(?<SingleLineWidth>5)")),
    (VT100, esc(r"#(?<DoubleLineWidth>6)")),
    (VT100, esc(r"#(?<AdjustScreenAlignment>8)")),
    (VT100, esc(r"(?<graphic>[()])(?<Select94CharacterSet>(?<charset>[0-2AB]))"), VT100),
    (VT220, esc(r"(?<ShiftSingleTwo>N)")),
    (VT220, esc(r"(?<ShiftSingleThree>O)")),
    (VT220, esc(r"(?<StartGuardedArea>V)")),
    (VT220, esc(r"(?<EndGuardedArea>W)")),
    (VT220, esc(r"(?<ShiftLockingTwo>n)")),
    (VT220, esc(r"(?<ShiftLockingThree>o)")),
    (VT220, esc(r"(?<ShiftLockingThreeRight>\|)")),
    (VT220, esc(r"(?<ShiftLockingTwoRight>\})")),
    (VT220, esc(r"(?<ShiftLockingOneRight>~)")),
    (VT220, esc(r" (?<Select7BitC1Control>F)")),
    (VT220, esc(r" (?<Select8BitC1Control>G)")),
    # Designations: 94-character sets (one intermediate at most in the
    # designator) and 96-character sets; the sets a type knows are decided by
    # the core, so every type past the VT100 takes them all.
    (VT220, esc(r"(?<graphic>[()*+])(?<Select94CharacterSet>(?<charset>[\x20-\x2f]?[\x30-\x7e]))")),
    (VT220, esc(r"(?<graphic>[-./])(?<Select96CharacterSet>(?<charset>[\x30-\x7e]))")),
    (XTERM, esc(r"(?<BackIndex>6)")),
    (XTERM, esc(r"(?<ForwardIndex>9)")),
    (XTERM, esc(r" (?<SetAnsiConformanceLevelOne>L)")),
    (XTERM, esc(r" (?<SetAnsiConformanceLevelTwo>M)")),
    (XTERM, esc(r" (?<SetAnsiConformanceLevelThree>N)")),
    # 8-bit controls.
    (VT220, raw(r"(?<ScrollCursorDown>\x84)")),
    (VT220, raw(r"(?<ScrollNextLine>\x85)")),
    (VT220, raw(r"(?<SetHorizontalTabstop>\x88)")),
    (VT220, raw(r"(?<ScrollCursorUp>\x8d)")),
    (VT220, raw(r"(?<ShiftSingleTwo>\x8e)")),
    (VT220, raw(r"(?<ShiftSingleThree>\x8f)")),
    (VT220, raw(r"(?<StartGuardedArea>\x96)")),
    (VT220, raw(r"(?<EndGuardedArea>\x97)")),
    (VT220, raw(r"(?<ReportDeviceAttributesOne>\x9a)")),
    # Control sequences.
    (VT100, csi(n("count"), "A", "moveCursorUp")),
    (VT100, csi(n("count"), "B", "moveCursorDown")),
    (VT100, csi(n("count"), "C", "moveCursorForward")),
    (VT100, csi(n("count"), "D", "moveCursorBackward")),
    (VT100, csi(opt2("line", "column"), "H", "moveCursor")),
    (VT100, csi(opt2("line", "column"), "f", "moveCursor")),
    (VT100, csi(n("type"), "J", "eraseScreen")),
    (VT100, csi(n("type"), "K", "eraseLine")),
    (VT100, csi(r"0?", "c", "reportDeviceAttributesOne")),
    (VT100, csi(n("type"), "g", "clearTabstop")),
    (VT100, csi(plist("modes"), "h", "setMode")),
    (VT100, csi(r"\?" + plist("modes"), "h", "setDecMode")),
    (VT100, csi(plist("modes"), "l", "resetMode")),
    (VT100, csi(r"\?" + plist("modes"), "l", "resetDecMode")),
    (VT100, csi(r"(?<renditions>[\d;:]*)", "m", "selectGraphicRendition")),
    (VT100, csi(plist("types"), "n", "reportDeviceStatus")),
    (VT100, csi(plist("types"), "q", "loadLeds")),
    (VT100, csi(opt2("top", "bottom"), "r", "setTopBottomMargins")),
    (VT100, csi(n("type"), "x", "reportTerminalParameters")),
    (VT100, csi(n("action"), "i", "mediaCopy")),
    (VT100, csi(r"\?(?<action>\d*)", "i", "mediaCopyDec")),
    (VT100, csi(r"4;(?<types>[\d;]*)", "y", "testConfidence")),
    (VT220, csi(n("count"), "@", "insertCharacter")),
    (VT220, csi(n("count"), "L", "insertLine")),
    (VT220, csi(n("count"), "M", "deleteLine")),
    (VT220, csi(n("count"), "P", "deleteCharacter")),
    (VT220, csi(n("count"), "X", "eraseCharacter")),
    (VT220, csi(r"\?" + n("type"), "J", "eraseSelectiveScreen")),
    (VT220, csi(r"\?" + n("type"), "K", "eraseSelectiveLine")),
    (VT220, csi(r">0?", "c", "reportDeviceAttributesTwo")),
    (VT220, csi(r"\?" + plist("types"), "n", "reportDecDeviceStatus")),
    (VT220, csi("!", "p", "resetSoft")),
    (VT220, csi(r"(?<level>\d*)(?:;(?<mode>\d*))?\"", "p", "setConformanceLevel")),
    (VT220, csi(n("type") + "\"", "q", "selectCharacterAttribute")),
    (XTERM, csi(n("count") + " ", "@", "scrollLeft")),
    (XTERM, csi(n("count") + " ", "A", "scrollRight")),
    (XTERM, csi(n("count"), "E", "moveCursorNextLine")),
    (XTERM, csi(n("count"), "F", "moveCursorPrecedingLine")),
    (XTERM, csi(n("column"), "G", "moveCursorColumn")),
    (XTERM, csi(n("count"), "I", "moveCursorNextTabstop")),
    (XTERM, csi(n("page") + " ", "P", "movePagePositionAbsolute")),
    (XTERM, csi(n("pages") + " ", "Q", "movePagePositionRelative")),
    (XTERM, csi(n("pages") + " ", "R", "movePagePositionBackward")),
    (XTERM, csi(n("count"), "S", "scrollUp")),
    (XTERM, csi(r"(?<type>\d*);(?<area>\d*;\d*;\d*;\d*)", "T", "highlightTracking")),
    (XTERM, csi(n("count"), "T", "scrollDown")),
    (XTERM, csi(n("pages"), "U", "nextPage")),
    (XTERM, csi(n("pages"), "V", "precedingPage")),
    (XTERM, csi(n("count"), "Z", "moveCursorPrecedingTabstop")),
    (XTERM, csi(n("column"), "`", "moveCursorColumn")),
    (XTERM, csi(n("column"), "a", "moveCursorColumnRelative")),
    (XTERM, csi(n("count"), "b", "repeatCharacter")),
    (XTERM, csi(r"=0?", "c", "reportDeviceAttributesThree")),
    (XTERM, csi(n("line"), "d", "moveCursorLine")),
    (XTERM, csi(n("line"), "e", "moveCursorLineRelative")),
    (XTERM, csi(r">(?<type>\d+)(?:;(?<mode>\d*))?", "m", "setKeyModifier")),
    (XTERM, csi(r">" + n("type"), "n", "resetKeyModifier")),
    (XTERM, csi(r"(?<mode>\d*)\$", "p", "requestMode")),
    (XTERM, csi(r"\?(?<mode>\d*)\$", "p", "requestDecMode")),
    (XTERM, csi(n("style") + " ", "q", "setCursorStyle")),
    (XTERM, csi(r"\?" + plist("modes"), "r", "restoreDecMode")),
    (XTERM, csi(r"(?<area>\d*(?:;\d*){0,3});?(?<attributes>[\d;]*)\$", "r",
                "changeAttributesInRectangularArea")),
    (XTERM, csi("", "s", "saveCursor")),
    (XTERM, csi(r"(?:(?<left>\d+)(?:;(?<right>\d+))?;?|(?<left>);(?<right>\d+))", "s", "setLeftRightMargins")),
    (XTERM, csi(r"\?" + plist("modes"), "s", "saveDecMode")),
    (XTERM, csi(n("volume") + " ", "t", "setWarningBellVolume")),
    (XTERM, csi(plist("attributes"), "t", "setWindowAttributes")),
    (XTERM, csi(r"(?<area>\d*(?:;\d*){0,3});?(?<attributes>[\d;]*)\$", "t",
                "reverseAttributesInRectangularArea")),
    (XTERM, csi(n("volume") + " ", "u", "setMarginBellVolume")),
    (XTERM, csi("", "u", "restoreCursor")),
    (XTERM, csi(r"(?<type>\d*)\$", "u", "requestTerminalStateReport")),
    (XTERM, csi("&", "u", "requestUserPreferredSupplementalSet")),
    (XTERM, csi(r"(?<area>\d*;\d*;\d*;\d*;\d*);?(?<destination>[\d;]*)\$", "v", "copyRectangularArea")),
    (XTERM, csi("\"", "v", "requestDisplayedExtent")),
    (XTERM, csi(r"(?<area>[\d;]*)'", "w", "enableFilterRectangle")),
    (XTERM, csi(r"(?<type>\d*)\$", "w", "requestPresentationStateReport")),
    (XTERM, csi(n("type") + r"\*", "x", "selectAttributeChangeExtent")),
    (XTERM, csi(r"(?<character>\d+)?;(?<area>[\d;]*)\$", "x", "fillRectangularArea")),
    (XTERM, csi(r"(?<pid>\d*);(?<area>[\d;]*)\*", "y", "requestChecksumOfRectangularArea")),
    (XTERM, csi(r"(?<mode>\d*)(?:;(?<unit>\d*))?'", "z", "enableLocatorReports")),
    (XTERM, csi(r"(?<area>[\d;]*)\$", "z", "eraseRectangularArea")),
    (XTERM, csi(r"(?<events>[\d;]*)'", "{", "selectLocatorEvents")),
    (XTERM, csi(r"(?<area>[\d;]*)\$", "{", "selectiveEraseRectangularArea")),
    (XTERM, csi(r"(?<type>\d*)'", "|", "requestLocatorPosition")),
    (XTERM, csi(r"(?<count>\d*)\$", "|", "setColumnsPerPage")),
    (XTERM, csi(r"(?<count>\d*)\*", "|", "selectNumberOfLinesOnScreen")),
    (XTERM, csi(n("count") + "'", "}", "insertColumn")),
    (XTERM, csi(n("count") + "'", "~", "deleteColumn")),
    (XTERM, csi(r"(?<type>\d*)\$", "}", "selectActiveStatusDisplay")),
    (XTERM, csi(r"(?<type>\d*)\$", "~", "selectStatusLineType")),
    # Operating system commands.
    (XTERM, raw(r"(?&osc)0;(?<SetWindowIconAndTitle>(?<name>" + OSC_TEXT + r"))(?&st)")),
    (XTERM, raw(r"(?&osc)1;(?<SetWindowIcon>(?<name>" + OSC_TEXT + r"))(?&st)")),
    (XTERM, raw(r"(?&osc)2;(?<SetWindowTitle>(?<name>" + OSC_TEXT + r"))(?&st)")),
    (XTERM, raw(r"(?&osc)(?<type>4|5|6|1[0-9]|106);(?<SetWindowColor>(?<colors>" + OSC_TEXT + r"))(?&st)")),
    (XTERM, raw(r"(?&osc)(?<type>10[45]|11[0-9])(?:;(?<index>\d+))?;?(?<ResetWindowColor>)(?&st)")),
    (XTERM, raw(r"(?&osc)7;(?<NotifyRemoteDirectory>(?<url>" + OSC_TEXT + r"))(?&st)")),
    (XTERM, raw(r"(?&osc)(?<type>9|777);(?<NotifyMessage>(?<message>" + OSC_TEXT + r"))(?&st)")),
    # Device control strings. A selector or a name list that is not of the
    # form a request has is no request: the catch-all below takes it.
    # Every parameter group is set (maybe empty), so that the command binds.
    (VT220, raw(r"(?&dcs)(?<clear>\d*);?(?<lock>\d*);?(?<modifier>\d*)\|(?<SetUserDefinedKeys>"
                r"(?<definition>" + DCS_TEXT + r"))\x1b\\")),
    (XTERM, raw(r"(?&dcs)\$q(?<RequestSelectionOrSetting>(?<type>[\x20-\x2f]{0,2}[\x40-\x7e]))\x1b\\")),
    (XTERM, raw(r"(?&dcs)\+q(?<RequestXtermTerminfoData>(?<names>[0-9A-Fa-f;]*))\x1b\\")),
    (XTERM, raw(r"(?&dcs)\+p(?<SetXtermTerminfoData>(?<name>" + DCS_TEXT + r"))\x1b\\")),
    (XTERM, raw(r"(?&dcs)(?<type>\d*)\$t(?<RestorePresentationState>(?<state>" + DCS_TEXT + r"))\x1b\\")),
    (XTERM, raw(r"(?&dcs)(?<type>\d*)\$p(?<RestoreTerminalState>(?<state>" + DCS_TEXT + r"))\x1b\\")),
    (XTERM, raw(r"(?&dcs)(?<type>\d*)!u" + cmd("assignUserPreferredSupplementalSet",
                                                r"{}(?<charset>[\x20-\x2f]?[\x30-\x7e]))\x1b\\"))),
    # ZMODEM start sequences.
    (VT100, raw(r"\*\*\x18B0(?<ZmodemReceive>0)")),
    (VT100, raw(r"\*\*\x18B0(?<ZmodemSend>1)")),
]

# What has the form of a sequence but is none of the above is consumed
# silently; a control character inside a control sequence is carried out,
# except CAN and SUB, which abort the sequence and vanish with it. A string
# cut by ESC is dropped and the ESC starts the next sequence; CAN and SUB
# abort a string as they abort any sequence.
def catch_alls(level):
    strings = r"(?:(?&dcs)|\x1b[X^_]" + (r"|[\x98\x9e\x9f]" if level >= VT220 else "") + r")"
    out = [
        ("csi", r"[\x20-\x3f]*(?<CheckControlCharacter>[\x00-\x1a\x1c-\x1f\x7f])"),
        ("csi", r"[\x20-\x3f]*[\x40-\x7e]"),
        ("csi", r"[\x20-\x3f]*(?=\x1b)"),
        raw(r"(?&osc)" + OSC_TEXT + r"(?&st)"),
        raw(strings + DCS_TEXT + r"\x1b\\"),
        raw(r"(?&osc)" + OSC_TEXT + r"(?:[\x18\x1a]|(?=\x1b))"),
        raw(strings + DCS_TEXT + r"(?:[\x18\x1a]|(?=\x1b))"),
        raw(r"\x1b[\x20-\x2f]*[\x30-\x7e]"),
        raw(r"\x1b[\x20-\x2f]*(?<CheckControlCharacter>[\x00-\x1a\x1c-\x1f\x7f])"),
        raw(r"\x1b[\x20-\x2f]*(?=\x1b)"),
    ]
    if level >= VT220:
        out.append(raw(r"[\x80-\x9f]"))
    out.append(raw(C0_WITHOUT_FUNCTION))
    return out


# The frequent commands first, so that a sequence is matched with few attempts.
FREQUENT = ["SelectGraphicRendition", "MoveCursor>", "EraseLine>", "EraseScreen>", "MoveCursorUp", "MoveCursorDown",
            "MoveCursorForward", "MoveCursorBackward", "MoveCursorColumn>", "MoveCursorLine>", "SetDecMode",
            "ResetDecMode", "SetTopBottomMargins", "EraseCharacter", "InsertLine", "DeleteLine", "DeleteCharacter",
            "InsertCharacter", "ScrollUp", "ScrollDown", "RepeatCharacter"]


def rank(body):
    for i, name in enumerate(FREQUENT):
        if "<" + name in body:
            return i
    return len(FREQUENT)


def factor(entries, csi_prefix):
    """Commands with the same parameter syntax share one set of parameter
    groups: PCRE2 spends time per capture group on every match, so fewer
    groups make every sequence cheaper."""
    specific = sorted((body for kind, body in entries if kind == "csi" and "CheckControl" not in body
                       and "(?<" in body), key=rank)
    rest = [body for kind, body in entries if kind == "csi" and body not in specific]
    groups, order = {}, []
    for body in specific:
        m = re.match(r"^(.*)\(\?<([A-Z]\w*)>(.+)\)$", body)
        params, command, final = m.group(1), m.group(2), m.group(3)
        if params not in groups:
            groups[params] = []
            order.append(params)
        groups[params].append("(?<%s>%s)" % (command, final))
    bodies = []
    for params in order:
        finals = groups[params]
        # The parser looks at the command's group and the eight below it: every
        # command must stay within that window of its parameter groups.
        per = 9 - params.count("(?<")
        for i in range(0, len(finals), per):
            chunk = finals[i:i + per]
            bodies.append(params + (chunk[0] if len(chunk) == 1 else "(?:" + "|".join(chunk) + ")"))
    # Each kind of control sequence is an alternative of its own, so that the
    # matcher's per-alternative patterns stay small.
    parts = [csi_prefix + body for body in bodies + rest]
    escs = [body for kind, body in entries if kind == "esc"]
    parts.append(r"\x1b(?:" + "|".join(escs) + ")")
    return parts + [body for kind, body in entries if kind == "raw"]


# The introducers are spelled out where a sequence begins: PCRE2 derives the
# bytes that can start a match only from literal beginnings.
def introducers(level):
    if level >= VT220:
        return {"csi": r"(?:\x1b\[|\x9b)", "osc": r"(?:\x1b\]|\x9d)", "dcs": r"(?:\x1bP|\x90)"}
    return {"csi": r"\x1b\[", "osc": r"\x1b\]", "dcs": r"\x1bP"}


def input_pattern(level):
    entries = [item[1] for item in SEQUENCES if item[0] <= level <= (item[2] if len(item) > 2 else XTERM)]
    entries += catch_alls(level)
    intro = introducers(level)
    text = "|".join(factor(entries, intro["csi"]))
    for ref in ("osc", "dcs"):
        text = text.replace("(?&%s)" % ref, intro[ref])
    commands = set()
    for name in re.findall(r"\(\?<([A-Z]\w*)>", text):
        commands.add(next((c for c, short in SHORT_NAMES.items() if short == name), name[0].lower() + name[1:]))
    pattern = {"match": text, "refs": {"st": r"(?:\x07|\x1b\\)"}}
    table = aliases(commands)
    if table:
        pattern["aliases"] = table
    return pattern


# ---------------------------------------------------------------------------
# Key tables

# xterm's modifier parameter: 1 + Shift 1, Alt 2, Control 4.
MODIFIERS = [("Shift+", 2), ("Alt+", 3), ("Alt+Shift+", 4), ("Ctrl+", 5), ("Ctrl+Shift+", 6), ("Ctrl+Alt+", 7),
             ("Ctrl+Alt+Shift+", 8)]
CURSOR = {"Up": "A", "Down": "B", "Right": "C", "Left": "D"}
EDITING = {"Ins": "2", "Del": "3", "PgUp": "5", "PgDown": "6"}
FUNCTION_CODES = {5: 15, 6: 17, 7: 18, 8: 19, 9: 20, 10: 21, 11: 23, 12: 24}


def control_keys():
    """The control characters of Control with a letter or a symbol."""
    keys = {"<Ctrl+%s>" % chr(c): chr(c - 64) for c in range(ord("A"), ord("Z") + 1)}
    keys.update({"<Ctrl+[>": "\x1b", "<Ctrl+\\>": "\x1c", "<Ctrl+]>": "\x1d", "<Ctrl+Space>": "\x00",
                 "<Ctrl+2>": "\x00", "<Ctrl+3>": "\x1b", "<Ctrl+4>": "\x1c", "<Ctrl+5>": "\x1d", "<Ctrl+6>": "\x1e",
                 "<Ctrl+7>": "\x1f", "<Ctrl+8>": "\x7f", "<Ctrl+/>": "\x1f", "<Ctrl+`>": "\x00",
                 "<Ctrl+Backspace>": "\x08"})
    return keys


def base_keys():
    keys = {"<Up>": "\x1b[A", "<Down>": "\x1b[B", "<Right>": "\x1b[C", "<Left>": "\x1b[D",
            "<Backspace>": "\x7f", "<Tab>": "\t", "<Shift+Tab>": "\x1b[Z", "<Return>": "\r", "<Num+Enter>": "\r",
            "<Esc>": "\x1b", "<F1>": "\x1bOP", "<F2>": "\x1bOQ", "<F3>": "\x1bOR", "<F4>": "\x1bOS"}
    keys.update(control_keys())
    return keys


def keypad_application(prefix):
    keys = {"<Num+Enter>": prefix + "M", "<Num+*>": prefix + "j", "<Num++>": prefix + "k", "<Num+,>": prefix + "l",
            "<Num+->": prefix + "m", "<Num+.>": prefix + "n", "<Num+/>": prefix + "o"}
    for d in range(10):
        keys["<Num+%d>" % d] = prefix + chr(ord("p") + d)
    return keys


# The keypad's cursor and editing keys (Num Lock off) send what the main keys
# send: a table key includes the keypad flag.
def with_keypad(keys, names):
    out = dict(keys)
    for name in names:
        if "<%s>" % name in keys:
            out["<Num+%s>" % name] = keys["<%s>" % name]
    return out


KEYPAD_NAMES = ["Up", "Down", "Right", "Left", "Home", "End", "Ins", "Del", "PgUp", "PgDown"]


def vt100_keys():
    normal = with_keypad(base_keys(), KEYPAD_NAMES)
    application = with_keypad({"<%s>" % k: "\x1bO" + v for k, v in CURSOR.items()}, KEYPAD_NAMES)
    application.update(keypad_application("\x1bO"))
    return normal, application


def vt220_keys():
    normal = base_keys()
    normal.update({"<Home>": "\x1b[1~", "<Ins>": "\x1b[2~", "<Del>": "\x1b[3~", "<End>": "\x1b[4~",
                   "<PgUp>": "\x1b[5~", "<PgDown>": "\x1b[6~"})
    for f, code in FUNCTION_CODES.items():
        normal["<F%d>" % f] = "\x1b[%d~" % code
    normal = with_keypad(normal, KEYPAD_NAMES)
    application = with_keypad({"<%s>" % k: "\x1bO" + v for k, v in CURSOR.items()}, KEYPAD_NAMES)
    application.update(keypad_application("\x1bO"))
    return normal, application


def xterm_keys():
    normal = base_keys()
    normal.update({"<Home>": "\x1b[H", "<End>": "\x1b[F"})
    for k, v in EDITING.items():
        normal["<%s>" % k] = "\x1b[%s~" % v
    for f, code in FUNCTION_CODES.items():
        normal["<F%d>" % f] = "\x1b[%d~" % code
    for prefix, m in MODIFIERS:
        for k, v in list(CURSOR.items()) + [("Home", "H"), ("End", "F")]:
            normal["<%s%s>" % (prefix, k)] = "\x1b[1;%d%s" % (m, v)
        for k, v in EDITING.items():
            normal["<%s%s>" % (prefix, k)] = "\x1b[%s;%d~" % (v, m)
        for f in range(1, 5):
            normal["<%sF%d>" % (prefix, f)] = "\x1b[1;%d%s" % (m, "PQRS"[f - 1])
        for f, code in FUNCTION_CODES.items():
            normal["<%sF%d>" % (prefix, f)] = "\x1b[%d;%d~" % (code, m)
    normal = with_keypad(normal, KEYPAD_NAMES)
    application = {"<%s>" % k: "\x1bO" + v for k, v in list(CURSOR.items()) + [("Home", "H"), ("End", "F")]}
    application = with_keypad(application, KEYPAD_NAMES)
    application.update(keypad_application("\x1bO"))
    return normal, application


def vt52_type():
    entries = [
        r"\x1b(?<MoveCursorUp>A)", r"\x1b(?<MoveCursorDown>B)", r"\x1b(?<MoveCursorForward>C)",
        r"\x1b(?<MoveCursorBackward>D)", r"\x1b(?<Vt52EnterGraphicsMode>F)", r"\x1b(?<Vt52ExitGraphicsMode>G)",
        r"\x1b(?<MoveCursor>H)", r"\x1b(?<ScrollCursorUp>I)", r"\x1b(?<EraseScreen>J)", r"\x1b(?<EraseLine>K)",
        r"\x1bY(?<line>[\x20-\x7f])(?<column>[\x20-\x7f])(?<Vt52MoveCursor>)", r"\x1b(?<Vt52Identify>Z)",
        r"\x1b(?<EnterAltKeypadMode>=)", r"\x1b(?<ExitAltKeypadMode>>)", r"\x1b(?<EnterAnsiMode><)",
        r"\x1b[\x20-\x7e]", C0_WITHOUT_FUNCTION,
    ]
    normal = {"<Up>": "\x1bA", "<Down>": "\x1bB", "<Right>": "\x1bC", "<Left>": "\x1bD",
              "<F1>": "\x1bP", "<F2>": "\x1bQ", "<F3>": "\x1bR", "<F4>": "\x1bS",
              "<Backspace>": "\x7f", "<Tab>": "\t", "<Return>": "\r", "<Esc>": "\x1b"}
    normal.update(control_keys())
    application = {"<Num+%d>" % d: "\x1b?" + chr(ord("p") + d) for d in range(10)}
    application.update({"<Num+Enter>": "\x1b?M", "<Num+.>": "\x1b?n", "<Num+->": "\x1b?m", "<Num+,>": "\x1b?l"})
    return {
        "deviceAttributes": ["\x1b/Z"],
        "input": {"match": "|".join(entries)},
        "output": {"normal": normal, "application": application},
    }


def term_type(level, replies, keys):
    normal, application = keys()
    return {
        "deviceAttributes": replies,
        "input": input_pattern(level),
        "output": {"normal": normal, "application": application},
    }


TYPES = {
    "vt52.term": vt52_type,
    "vt100.term": lambda: term_type(VT100, ["\x1b[?1;2c"], vt100_keys),
    "vt220.term": lambda: term_type(VT220, ["\x1b[?62;1;2;6;7;8;9c", "\x1b[>1;10;0c"], vt220_keys),
    "xterm.term": lambda: term_type(XTERM, ["\x1b[?64;1;2;6;9;15;18;21;22c", "\x1b[>41;354;0c",
                                            "\x1bP!|00000000\x1b\\"], xterm_keys),
}
# The type new sessions get is the xterm type under the name programs look up
# for all colours.
TYPES["xterm-256color.term"] = TYPES["xterm.term"]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, make in TYPES.items():
        with open(os.path.join(out, name), "w") as f:
            json.dump(make(), f, indent=4, ensure_ascii=True)
            f.write("\n")


if __name__ == "__main__":
    main()
