// The setters that the text settings drive: each sends one editor message
// with its value; the editor core clamps or ignores what is out of range.
#include "text/widgets/TextView.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "app/ThemeColorScheme.h"


// Passes the settings of colours, caret, hex view, margins, wrapping and indentation on to the
// editor core. Most setters send their value and ignore the answer. The three indentation setters
// read the answer and announce a real change through one shared helper, which asks the core for
// the resulting values. Replacing the margins takes a fixed sequence of messages, and the colour
// scheme depends on the window the view sits in.
void TextView::applyColorScheme()
{
    AbstractMainWindow* window = mainWindowOf(this);
    ApplicationTheme* theme = ApplicationTheme::instance();
    // Without a main window or a theme nothing is sent, and the core keeps the colours it has.
    if (!window || !theme)
        return;
    // The scheme is looked up for this window and travels as a pointer, not a copy, so the core
    // receives the theme's own object.
    if (ThemeColorScheme* scheme = theme->colorScheme(window))
        send(20085, QVariant::fromValue(scheme));
}

void TextView::setAlternatingHexColumnColors(bool on) { send(30089, on); }
void TextView::setAlternatingLineColors(bool on) { send(30077, on); }
void TextView::setCaretBlink(bool on) { send(30037, on); }
void TextView::setCaretPeriod(float seconds) { send(30038, seconds); }
void TextView::setCaretShape(int shape) { send(30039, shape); }
void TextView::setCaretWidth(double width) { send(30040, width); }
void TextView::setCharSpaceFactor(double factor) { send(30043, factor); }
void TextView::setColumnMarkerColumns(const QVariantList& columns) { send(30044, columns); }
void TextView::setColumnMarkerStyle(int style) { send(30045, style); }
void TextView::setColumnMarkerVisible(bool on) { send(30046, on); }
void TextView::setEolVisible(bool on) { send(2356, on); }
void TextView::setHexBase(int base) { send(30090, base); }
void TextView::setHexColumns(int columns) { send(30091, columns); }
void TextView::setHexDivisionColumns(int columns) { send(30092, columns); }
void TextView::setHexGroupChars(int chars) { send(30093, chars); }
void TextView::setHiddenMargins(const QStringList& names) { send(30083, names); }
void TextView::setHideCursorOnTyping(bool on) { send(30048, on); }
void TextView::setHighlightCaretLine(bool on) { send(30066, on); }
void TextView::setIndentGuideStyle(int style) { send(30072, style); }
void TextView::setIndentGuideVisible(bool on) { send(30073, on); }
void TextView::setLineSpaceFactor(float factor) { send(30078, factor); }
// A find-all with more than one match also calls this with true, so the setting can change without
// the text settings.
void TextView::setMultipleCaretEnabled(bool on) { send(20171, on); }
void TextView::setUseTabStop(bool on) { send(30130, on); }
void TextView::setVirtualSpaceEnabled(bool on) { send(2596, on); }
void TextView::setWhiteSpaceVisibility(int visibility) { send(2021, visibility); }
void TextView::setWrapColumn(int column) { send(30141, column); }
void TextView::setWrapMode(int mode) { send(30142, mode); }
void TextView::setWrapSymbolVisible(bool on) { send(30143, on); }
void TextView::setZoomFactor(int factor) { send(2373, factor); }

void TextView::setMargins(const QVariantList& margins)
{
    // This message must come before the new margins, and the hidden names after them. A list of
    // two margins therefore gives four messages: this one, two additions and the hidden names.
    send(30085);
    for (const QVariant& margin : margins)
        send(30086, margin);
    // The names come from the configuration, so a list given only through setHiddenMargins is
    // replaced here.
    send(30083, configValue("text.hiddenMargins").toStringList());
}

// The editor core answers whether the value changed; the signal carries the
// three indentation values as they stand afterwards.
void TextView::emitIndentChanged()
{
    // All three values are asked for again instead of using the setter's argument, since the core
    // may have clamped it. The order is tab position, indent size, tab size.
    emit indentChanged(static_cast<Tovik::TextPosition>(send(30126).toInt()), send(30070).toInt(),
                       send(30125).toInt());
}

void TextView::setIndentSize(int size)
{
    // Setting the size already in force emits nothing, so a receiver that writes the same value
    // back does not start a loop.
    if (send(30071, size).toBool())
        emitIndentChanged();
}

void TextView::setTabSize(int size)
{
    if (send(30128, size).toBool())
        emitIndentChanged();
}

void TextView::setUseTabPosition(int position)
{
    if (send(30129, position).toBool())
        emitIndentChanged();
}
