/*
 * Renders a screen as text: rowText encodes one row as UTF-8, and dumpScreen joins the rows and
 * adds the cursor line.
 */
#include "ScreenDump.h"

#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/Utf8.h"

namespace {

QByteArray rowText(const TermLine& line)
{
    QByteArray out;
    Utf8::appendCells(line, 0, line.contentLength(false), out);
    // A row of nothing but spaces ends up empty yet still gets its newline from dumpScreen.
    while (out.endsWith(' '))
        out.chop(1);
    return out;
}

} // namespace

QByteArray dumpScreen(const TermScreen& screen)
{
    QByteArray out;
    for (int r = 0; r < screen.rows(); ++r)
        out += rowText(screen.lineAt(r)) + '\n';
    out += "cursor " + QByteArray::number(screen.cursorRow() + 1) + ' ' + QByteArray::number(screen.cursorColumn() + 1)
        + '\n';
    return out;
}
