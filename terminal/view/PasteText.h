#pragma once

#include <QString>

// What is done to text pasted into a terminal before it goes to the host.
namespace PasteText {

// CR LF and LF become CR, as a terminal's Return key sends; a lone CR stays.
void normalizeLineEnds(QString& text);
// Tabs become spaces up to the next multiple of the width; CR and LF start a
// new column count.
QString expandTabs(const QString& text, int width);
// A line break before the text's last character (CR LF counts as one).
bool isMultiLine(const QString& text);
// A C0 control other than tab, CR and LF, or DEL: a paste that holds one
// could do more on the host than insert text.
bool hasControls(const QString& text);
// For a host in bracketed paste mode: the text without C0 controls other
// than tab, CR and LF, so that no end marker (in its 7-bit or 8-bit form)
// can close the bracket early and run the rest as typed commands.
QString neutralizeForBracket(const QString& text);

} // namespace PasteText
