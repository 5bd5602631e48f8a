#pragma once

class QString;

// A name or label from outside (a listed file, a session label) as lists,
// tabs and messages show it: each character that would hide what the text
// holds is named in angle brackets. Those are the control characters ("a<LF>b"),
// which Linux allows in file names, the bidirectional controls anywhere
// ("<RLO>evil.txt.exe", which would otherwise read "exe.txt.live"), and
// blanks at either end ("<SP>..<SP>", which would otherwise read "..").
// Any other text comes back as it is.
QString visibleText(const QString& text);
