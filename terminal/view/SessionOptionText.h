#pragma once

#include "app/Tovik.h"

#include <QByteArray>
#include <QString>

// How the terminal widget reads a few session settings written as text.
namespace SessionOptionText {

// The escapes of an auto-execution text: \b \t \a \n \v \f \r \0 become their
// control characters; a doubled backslash stays as both characters; any other
// backslash stays as it is.
QString resolveEscapes(const QString& text);

struct CaretStyle {
    bool blink = false;
    Tovik::CaretShape shape = Tovik::BlockCaret;
};
// "window.caretStyle": blinking when it holds "blinking"; the first of
// "block", "line", "rectangle", "underLine" that it holds gives the shape
// (case-sensitive, so "underLine" is no "line"); a block otherwise.
CaretStyle caretStyle(const QByteArray& value);

// "terminal.backspaceKey" and "terminal.deleteKey": 8 gives BS, 127 DEL,
// anything else the fallback.
QString keyOverride(const QVariant& value, const QString& fallback);

} // namespace SessionOptionText
