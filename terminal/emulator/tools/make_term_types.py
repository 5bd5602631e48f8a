#!/usr/bin/env python3
"""Writes the shipped terminal types (xterm.term, vt100.term, vt52.term) into the
folder given as the argument (resources/terminal/terms). The input patterns
name the commands of the terminal's command vocabulary in their capitalised
groups and the commands' parameters in the others."""
import json
import os
import sys

def csi(params, final, command):
    if final in "|{}":
        final = "\\" + final
    return r"(?&csi)" + params + "(?<" + command + ">" + final + ")"

# An absent number leaves its group unset, so that the command's own default applies.
n = lambda name: r"(?<%s>\d+)?" % name
opt2 = lambda a, b: r"(?<%s>\d*)(?:;(?<%s>\d+))?;?" % (a, b)
plist = lambda name: r"(?<%s>[\d;]*)" % name

def xterm_alternatives(full=True):
    alts = [
        # Single C0 controls that text input does not handle itself.
        r"(?<AnswerBack>\x05)",
        r"(?<ShiftLockingOne>\x0e)",
        r"(?<ShiftLockingZero>\x0f)",
        # Escape sequences with one final byte.
        r"\x1b(?<SaveCursor>7)",
        r"\x1b(?<RestoreCursor>8)",
        r"\x1b(?<ScrollCursorDown>D)",
        r"\x1b(?<ScrollNextLine>E)",
        r"\x1b(?<SetHorizontalTabstop>H)",
        r"\x1b(?<ScrollCursorUp>M)",
        r"\x1b(?<ShiftSingleTwo>N)",
        r"\x1b(?<ShiftSingleThree>O)",
        r"\x1b(?<StartGuardedArea>V)",
        r"\x1b(?<EndGuardedArea>W)",
        r"\x1b(?<ReportDeviceAttributesOne>Z)",
        r"\x1b(?<EnterAltKeypadMode>=)",
        r"\x1b(?<ExitAltKeypadMode>>)",
        r"\x1b(?<ResetHard>c)",
        r"\x1b(?<BackIndex>6)",
        r"\x1b(?<ForwardIndex>9)",
        r"\x1b(?<ShiftLockingTwo>n)",
        r"\x1b(?<ShiftLockingThree>o)",
        r"\x1b(?<ShiftLockingThreeRight>\|)",
        r"\x1b(?<ShiftLockingTwoRight>\})",
        r"\x1b(?<ShiftLockingOneRight>~)",
        r"\x1b#(?<DoubleLineHeightTop>3)",
        r"\x1b#(?<DoubleLineHeightBottom>4)",
        r"\x1b#(?<SingleLineWidth>5)",
        r"\x1b#(?<DoubleLineWidth>6)",
        r"\x1b#(?<AdjustScreenAlignment>8)",
        r"\x1b (?<Select7BitC1Control>F)",
        r"\x1b (?<Select8BitC1Control>G)",
        r"\x1b (?<SetAnsiConformanceLevelOne>L)",
        r"\x1b (?<SetAnsiConformanceLevelTwo>M)",
        r"\x1b (?<SetAnsiConformanceLevelThree>N)",
        r"\x1b(?<graphic>[()*+])(?<Select94CharacterSet>(?<charset>[\x20-\x2f]?[\x30-\x7e]))",
        r"\x1b(?<graphic>[-./])(?<Select96CharacterSet>(?<charset>[\x30-\x7e]))",
        # 8-bit controls.
        r"(?<ScrollCursorDown>\x84)",
        r"(?<ScrollNextLine>\x85)",
        r"(?<SetHorizontalTabstop>\x88)",
        r"(?<ScrollCursorUp>\x8d)",
        r"(?<ShiftSingleTwo>\x8e)",
        r"(?<ShiftSingleThree>\x8f)",
        r"(?<StartGuardedArea>\x96)",
        r"(?<EndGuardedArea>\x97)",
        r"(?<ReportDeviceAttributesOne>\x9a)",
        # Control sequences.
        csi(n("count"), "@", "InsertCharacter"),
        csi(n("count") + " ", "@", "ScrollLeft"),
        csi(n("count") + " ", "A", "ScrollRight"),
        csi(n("count"), "A", "MoveCursorUp"),
        csi(n("count"), "B", "MoveCursorDown"),
        csi(n("count"), "C", "MoveCursorForward"),
        csi(n("count"), "D", "MoveCursorBackward"),
        csi(n("count"), "E", "MoveCursorNextLine"),
        csi(n("count"), "F", "MoveCursorPrecedingLine"),
        csi(n("column"), "G", "MoveCursorColumn"),
        csi(opt2("line", "column"), "H", "MoveCursor"),
        csi(n("count"), "I", "MoveCursorNextTabstop"),
        csi(n("type"), "J", "EraseScreen"),
        csi(r"\?" + n("type"), "J", "EraseSelectiveScreen"),
        csi(n("type"), "K", "EraseLine"),
        csi(r"\?" + n("type"), "K", "EraseSelectiveLine"),
        csi(n("count"), "L", "InsertLine"),
        csi(n("count"), "M", "DeleteLine"),
        csi(n("count"), "P", "DeleteCharacter"),
        csi(n("page") + " ", "P", "MovePagePositionAbsolute"),
        csi(n("pages") + " ", "Q", "MovePagePositionRelative"),
        csi(n("pages") + " ", "R", "MovePagePositionBackward"),
        csi(n("count"), "S", "ScrollUp"),
        csi(r"(?<type>\d*);(?<area>\d*;\d*;\d*;\d*)", "T", "HighlightTracking"),
        csi(n("count"), "T", "ScrollDown"),
        csi(n("pages"), "U", "NextPage"),
        csi(n("pages"), "V", "PrecedingPage"),
        csi(n("count"), "X", "EraseCharacter"),
        csi(n("count"), "Z", "MoveCursorPrecedingTabstop"),
        csi(n("column"), "`", "MoveCursorColumn"),
        csi(n("column"), "a", "MoveCursorColumnRelative"),
        csi(n("count"), "b", "RepeatCharacter"),
        csi(r"0?", "c", "ReportDeviceAttributesOne"),
        csi(r">0?", "c", "ReportDeviceAttributesTwo"),
        csi(r"=0?", "c", "ReportDeviceAttributesThree"),
        csi(n("line"), "d", "MoveCursorLine"),
        csi(n("line"), "e", "MoveCursorLineRelative"),
        csi(opt2("line", "column"), "f", "MoveCursor"),
        csi(n("type"), "g", "ClearTabstop"),
        csi(plist("modes"), "h", "SetMode"),
        csi(r"\?" + plist("modes"), "h", "SetDecMode"),
        csi(n("action"), "i", "MediaCopy"),
        csi(r"\?" + n("action"), "i", "MediaCopyDec"),
        csi(plist("modes"), "l", "ResetMode"),
        csi(r"\?" + plist("modes"), "l", "ResetDecMode"),
        csi(r"(?<renditions>[\d;:]*)", "m", "SelectGraphicRendition"),
        csi(r">(?<type>\d+)(?:;(?<mode>\d*))?", "m", "SetKeyModifier"),
        csi(plist("types"), "n", "ReportDeviceStatus"),
        csi(r"\?" + plist("types"), "n", "ReportDecDeviceStatus"),
        csi(r">(?<type>\d*)", "n", "ResetKeyModifier"),
        csi("!", "p", "ResetSoft"),
        csi(r"(?<level>\d*)(?:;(?<mode>\d*))?\"", "p", "SetConformanceLevel"),
        csi(r"(?<mode>\d*)\$", "p", "RequestMode"),
        csi(r"\?(?<mode>\d*)\$", "p", "RequestDecMode"),
        csi(plist("types"), "q", "LoadLeds"),
        csi(n("style") + " ", "q", "SetCursorStyle"),
        csi(n("type") + "\"", "q", "SelectCharacterAttribute"),
        csi(opt2("top", "bottom"), "r", "SetTopBottomMargins"),
        csi(r"\?" + plist("modes"), "r", "RestoreDecMode"),
        csi("", "s", "SaveCursor"),
        csi(r"(?:(?<left>\d+)(?:;(?<right>\d+))?;?|(?<left>);(?<right>\d+))", "s", "SetLeftRightMargins"),
        csi(r"\?" + plist("modes"), "s", "SaveDecMode"),
        csi(n("volume") + " ", "t", "SetWarningBellVolume"),
        csi(plist("attributes"), "t", "SetWindowAttributes"),
        csi(n("volume") + " ", "u", "SetMarginBellVolume"),
        csi("", "u", "RestoreCursor"),
        csi(r"(?<area>\d*;\d*;\d*;\d*;\d*);?(?<destination>[\d;]*)\$", "v", "CopyRectangularArea"),
        csi(r"(?<area>[\d;]*)'", "w", "EnableFilterRectangle"),
        csi(r"(?<type>\d*)\$", "w", "RequestPresentationStateReport"),
        csi(n("type"), "x", "ReportTerminalParameters"),
        csi(n("type") + r"\*", "x", "SelectAttributeChangeExtent"),
        csi(r"(?<character>\d*);(?<area>[\d;]*)\$", "x", "FillRectangularArea"),
        csi(r"(?<pid>\d*);(?<area>[\d;]*)\*", "y", "RequestChecksumOfRectangularArea"),
        csi(r"(?<mode>\d*)(?:;(?<unit>\d*))?'", "z", "EnableLocatorReports"),
        csi(r"(?<area>[\d;]*)\$", "z", "EraseRectangularArea"),
        csi(r"(?<events>[\d;]*)'", "{", "SelectLocatorEvents"),
        csi(r"(?<area>[\d;]*)\$", "{", "SelectiveEraseRectangularArea"),
        csi(r"(?<type>\d*)'", "|", "RequestLocatorPosition"),
        csi(r"(?<count>\d*)\$", "|", "SetColumnsPerPage"),
        csi(r"(?<count>\d*)\*", "|", "SelectNumberOfLinesOnScreen"),
        csi(n("count") + "'", "}", "InsertColumn"),
        csi(n("count") + "'", "~", "DeleteColumn"),
        csi(r"(?<type>\d*)\$", "}", "SelectActiveStatusDisplay"),
        csi(r"(?<type>\d*)\$", "~", "SelectStatusLineType"),
        # Operating system commands.
        r"(?&osc)0;(?<SetWindowIconAndTitle>(?<name>[^\x07\x1b]*))(?&st)",
        r"(?&osc)1;(?<SetWindowIcon>(?<name>[^\x07\x1b]*))(?&st)",
        r"(?&osc)2;(?<SetWindowTitle>(?<name>[^\x07\x1b]*))(?&st)",
        r"(?&osc)(?<type>4|5|1[0-9]|106);(?<SetWindowColor>(?<colors>[^\x07\x1b]*))(?&st)",
        r"(?&osc)(?<type>10[45]|11[0-9])(?:;(?<index>\d*))?(?<ResetWindowColor>)(?&st)",
        r"(?&osc)7;(?<NotifyRemoteDirectory>(?<url>[^\x07\x1b]*))(?&st)",
        r"(?&osc)(?<type>9|777);(?<NotifyMessage>(?<message>[^\x07\x1b]*))(?&st)",
        # Device control strings.
        r"(?&dcs)\$q(?<RequestSelectionOrSetting>(?<type>[^\x1b]*))\x1b\\",
        r"(?&dcs)\+q(?<RequestXtermTerminfoData>(?<names>[^\x1b]*))\x1b\\",
        r"(?&dcs)\+p(?<SetXtermTerminfoData>(?<name>[^\x1b]*))\x1b\\",
        r"(?&dcs)(?<type>\d*)\$t(?<RestorePresentationState>(?<state>[^\x1b]*))\x1b\\",
        r"(?&dcs)(?<type>\d*)\$p(?<RestoreTerminalState>(?<state>[^\x1b]*))\x1b\\",
        r"(?&dcs)(?<clear>\d*)(?:;(?<lock>\d*)(?:;(?<modifier>\d*))?)?\|(?<SetUserDefinedKeys>(?<definition>[^\x1b]*))\x1b\\",
        # ZMODEM start sequences.
        r"\*\*\x18B0(?<ZmodemReceive>0)",
        r"\*\*\x18B0(?<ZmodemSend>1)",
        # A control sequence that a control character interrupts.
        r"(?&csi)[\x20-\x3f]*(?<CheckControlCharacter>[\x00-\x1a\x1c-\x1f\x7f])",
        # Everything else that has the form of a sequence is consumed silently.
        r"(?&csi)[\x20-\x3f]*[\x40-\x7e]",
        r"(?&csi)[\x20-\x3f]*(?=\x1b)",
        r"(?&osc)[^\x07\x1b]*(?&st)",
        r"(?:(?&dcs)|\x1b[X^_]|[\x98\x9e\x9f])[^\x1b]*\x1b\\",
        r"\x1b[\x20-\x2f]*[\x30-\x7e]",
        r"[\x80-\x9f]",
    ]
    return alts

refs = {
    "csi": r"(?:\x1b\[|\x9b)",
    "osc": r"(?:\x1b\]|\x9d)",
    "dcs": r"(?:\x1bP|\x90)",
    "st": r"(?:\x07|\x1b\\)",
}

def keys(application):
    k = {
        "<Up>": "\x1b[A", "<Down>": "\x1b[B", "<Right>": "\x1b[C", "<Left>": "\x1b[D",
        "<Home>": "\x1b[H", "<End>": "\x1b[F",
        "<Ins>": "\x1b[2~", "<Del>": "\x1b[3~", "<PgUp>": "\x1b[5~", "<PgDown>": "\x1b[6~",
        "<F1>": "\x1bOP", "<F2>": "\x1bOQ", "<F3>": "\x1bOR", "<F4>": "\x1bOS",
        "<F5>": "\x1b[15~", "<F6>": "\x1b[17~", "<F7>": "\x1b[18~", "<F8>": "\x1b[19~",
        "<F9>": "\x1b[20~", "<F10>": "\x1b[21~", "<F11>": "\x1b[23~", "<F12>": "\x1b[24~",
        "<Backspace>": "\x7f", "<Tab>": "\t", "<Shift+Tab>": "\x1b[Z", "<Return>": "\r", "<Esc>": "\x1b",
    }
    if not application:
        return k
    a = {"<Up>": "\x1bOA", "<Down>": "\x1bOB", "<Right>": "\x1bOC", "<Left>": "\x1bOD",
         "<Home>": "\x1bOH", "<End>": "\x1bOF",
         "<Num+Enter>": "\x1bOM", "<Num+*>": "\x1bOj", "<Num++>": "\x1bOk", "<Num+,>": "\x1bOl",
         "<Num+->": "\x1bOm", "<Num+.>": "\x1bOn", "<Num+/>": "\x1bOo", "<Num+=>": "\x1bOX"}
    for d in range(10):
        a["<Num+%d>" % d] = "\x1bO" + chr(ord("p") + d)
    return a

def vt100_alternatives():
    keep = ("AnswerBack", "ShiftLockingOne>", "ShiftLockingZero", "SaveCursor>7", "RestoreCursor>8",
            "ScrollCursorDown>D", "ScrollNextLine>E", "SetHorizontalTabstop>H", "ScrollCursorUp>M",
            "ReportDeviceAttributesOne>Z", "EnterAltKeypadMode", "ExitAltKeypadMode", "ResetHard",
            "DoubleLine", "SingleLineWidth", "AdjustScreenAlignment", "Select94CharacterSet")
    csi_commands = ("MoveCursorUp", "MoveCursorDown", "MoveCursorForward", "MoveCursorBackward", "\"MoveCursor\"",
                    "<MoveCursor>", "EraseScreen>", "EraseLine>", "ReportDeviceAttributesOne", "ClearTabstop",
                    "<SetMode>", "<SetDecMode>", "<ResetMode>", "<ResetDecMode>", "SelectGraphicRendition",
                    "ReportDeviceStatus>", "LoadLeds", "SetTopBottomMargins", "ReportTerminalParameters",
                    "<MediaCopy>", "<MediaCopyDec>")
    out = []
    for alt in xterm_alternatives():
        if alt.startswith("(?&csi)") and "(?<" in alt and "CheckControlCharacter" not in alt:
            if any(c in alt for c in csi_commands):
                out.append(alt.replace("(?&csi)", r"\x1b\["))
        elif alt.startswith("\\x1b") or alt.startswith("(?<AnswerBack") or alt.startswith("(?<ShiftLocking"):
            if any(k in alt for k in keep) and "\\x9" not in alt:
                out.append(alt)
    out += [
        r"\x1b\[[\x20-\x3f]*(?<CheckControlCharacter>[\x00-\x1a\x1c-\x1f\x7f])",
        r"\x1b\[[\x20-\x3f]*[\x40-\x7e]",
        r"\x1b\[[\x20-\x3f]*(?=\x1b)",
        r"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)",
        r"\x1b[PX^_][^\x1b]*\x1b\\",
        r"\x1b[\x20-\x2f]*[\x30-\x7e]",
    ]
    return out

OUT = sys.argv[1] if len(sys.argv) > 1 else "."


def write(name, data):
    with open(os.path.join(OUT, name), "w") as f:
        json.dump(data, f, indent=4, ensure_ascii=True)
        f.write("\n")

write("xterm.term", {
    "deviceAttributes": ["\x1b[?64;1;2;6;9;15;18;21;22c", "\x1b[>41;354;0c", "\x1bP!|00000000\x1b\\"],
    "input": {"match": "|".join(xterm_alternatives()), "refs": refs},
    "output": {"normal": keys(False), "application": keys(True)},
})
write("vt100.term", {
    "deviceAttributes": ["\x1b[?1;2c"],
    "input": {"match": "|".join(vt100_alternatives())},
    "output": {"normal": keys(False), "application": keys(True)},
})

# ---------------------------------------------------------------------------
# Factor the alternatives by introducer, the frequent commands first, so that
# a sequence is matched with few attempts.
import re
FREQUENT = ["SelectGraphicRendition", "MoveCursor>", "EraseLine>", "EraseScreen>", "MoveCursorUp", "MoveCursorDown",
            "MoveCursorForward", "MoveCursorBackward", "MoveCursorColumn>", "MoveCursorLine>", "SetDecMode",
            "ResetDecMode", "SetTopBottomMargins", "EraseCharacter", "InsertLine", "DeleteLine", "DeleteCharacter",
            "InsertCharacter", "ScrollUp", "ScrollDown", "RepeatCharacter"]

def rank(body):
    for i, name in enumerate(FREQUENT):
        if "<" + name in body:
            return i
    return len(FREQUENT)

def factor(alts, csi_prefix):
    """Commands with the same parameter syntax share one set of parameter groups:
    PCRE2 spends time per capture group on every match, so fewer groups make
    every sequence cheaper."""
    csi_specific, csi_rest, esc_specific, others = [], [], [], []
    for alt in alts:
        if alt.startswith(csi_prefix):
            body = alt[len(csi_prefix):]
            if "(?<" in body and "CheckControlCharacter" not in body:
                csi_specific.append(body)
            else:
                csi_rest.append(body)
        elif alt.startswith("\\x1b") and "(?<" in alt and not alt.startswith("\\x1b\\["):
            esc_specific.append(alt[4:])
        else:
            others.append(alt)
    csi_specific.sort(key=rank)
    groups = {}
    order = []
    for body in csi_specific:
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
    parts = [csi_prefix + body for body in bodies + csi_rest]
    parts.append("\\x1b(?:" + "|".join(esc_specific) + ")")
    return "|".join(parts + others)

# The introducers are spelled out where a sequence begins: PCRE2 derives the
# bytes that can start a match only from literal beginnings.
INTRODUCERS = {"(?&csi)": r"(?:\x1b\[|\x9b)", "(?&osc)": r"(?:\x1b\]|\x9d)", "(?&dcs)": r"(?:\x1bP|\x90)"}

def spell_out(text):
    for ref, literal in INTRODUCERS.items():
        text = text.replace(ref, literal)
    return text

for name, prefix in (("xterm.term", "(?&csi)"), ("vt100.term", "\\x1b\\[")):
    with open(os.path.join(OUT, name)) as f:
        data = json.load(f)
    alts = xterm_alternatives() if name == "xterm.term" else vt100_alternatives()
    data["input"]["match"] = spell_out(factor(alts, prefix))
    if "refs" in data["input"]:
        data["input"]["refs"] = {"st": refs["st"]}
    write(name, data)

# VT52 mode: the core switches to this type on DECANM reset and back on ESC <.
vt52 = "|".join([
    r"\x1b(?<MoveCursorUp>A)", r"\x1b(?<MoveCursorDown>B)", r"\x1b(?<MoveCursorForward>C)",
    r"\x1b(?<MoveCursorBackward>D)", r"\x1b(?<Vt52EnterGraphicsMode>F)", r"\x1b(?<Vt52ExitGraphicsMode>G)",
    r"\x1b(?<MoveCursor>H)", r"\x1b(?<ScrollCursorUp>I)", r"\x1b(?<EraseScreen>J)", r"\x1b(?<EraseLine>K)",
    r"\x1bY(?<line>[\x20-\x7f])(?<column>[\x20-\x7f])(?<Vt52MoveCursor>)", r"\x1b(?<Vt52Identify>Z)",
    r"\x1b(?<EnterAltKeypadMode>=)", r"\x1b(?<ExitAltKeypadMode>>)", r"\x1b(?<EnterAnsiMode><)",
    r"\x1b[\x20-\x7e]",
])
vt52_keys_normal = {"<Up>": "\x1bA", "<Down>": "\x1bB", "<Right>": "\x1bC", "<Left>": "\x1bD",
                    "<F1>": "\x1bP", "<F2>": "\x1bQ", "<F3>": "\x1bR", "<F4>": "\x1bS",
                    "<Backspace>": "\x7f", "<Tab>": "\t", "<Return>": "\r", "<Esc>": "\x1b"}
vt52_keys_application = {"<Num+%d>" % d: "\x1b?" + chr(ord("p") + d) for d in range(10)}
vt52_keys_application.update({"<Num+Enter>": "\x1b?M", "<Num+.>": "\x1b?n", "<Num+->": "\x1b?m", "<Num+,>": "\x1b?l"})
write("vt52.term", {
    "deviceAttributes": ["\x1b/Z"],
    "input": {"match": vt52},
    "output": {"normal": vt52_keys_normal, "application": vt52_keys_application},
})
