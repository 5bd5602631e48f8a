/*
 * Carries text settings from the settings store to the setters of a view, by two routes. apply()
 * reads the values through the view's configValue() and calls the setters in a fixed order, which
 * suits a new view or one whose scope has changed. handle() takes one changed key with its new
 * value and looks up the matching setter in a table. The two lists are kept by hand and differ in
 * a few keys, so a setting that must both load and follow live changes needs an entry in each.
 * Both leave the caret's blink and shape alone on a view that keeps its own caret style.
 */
#include "text/widgets/TextSettings.h"

#include "text/widgets/TextView.h"

#include <QHash>

#include <functional>

namespace {

using Handler = std::function<void(TextView*, const QVariant&)>;

// Returns a reference to the same table each time, so an iterator from one call may be compared
// with the end from another, as handle() does.
const QHash<QByteArray, Handler>& handlers()
{
    // Built on the first call, by a lambda that runs once; later calls only return the finished
    // table.
    static const QHash<QByteArray, Handler> table = [] {
        QHash<QByteArray, Handler> t;
        t.reserve(37);
        // The value is ignored: the key only signals that the theme's text colors have changed,
        // and the view applies its scheme anew.
        t.insert("application.themeText", [](TextView* v, const QVariant&) { v->applyColorScheme(); });
        t.insert("text.alternatingHexColumnColors",
                 [](TextView* v, const QVariant& x) { v->setAlternatingHexColumnColors(x.toBool()); });
        t.insert("text.alternatingLineColors", [](TextView* v, const QVariant& x) { v->setAlternatingLineColors(x.toBool()); });
        t.insert("text.caretBlink", [](TextView* v, const QVariant& x) { v->setCaretBlink(x.toBool()); });
        t.insert("text.caretPeriod", [](TextView* v, const QVariant& x) { v->setCaretPeriod(x.toFloat()); });
        t.insert("text.caretShape", [](TextView* v, const QVariant& x) { v->setCaretShape(x.toInt()); });
        t.insert("text.caretWidth", [](TextView* v, const QVariant& x) { v->setCaretWidth(x.toReal()); });
        t.insert("text.charSpaceFactor",
                 [](TextView* v, const QVariant& x) { v->setCharSpaceFactor(double(x.toFloat())); });
        // The stored value is one string, so it is split into columns before the setter sees it,
        // just as apply() does.
        t.insert("text.columnMarkerColumns",
                 [](TextView* v, const QVariant& x) { v->setColumnMarkerColumns(TextSettings::columnList(x)); });
        t.insert("text.columnMarkerStyle", [](TextView* v, const QVariant& x) { v->setColumnMarkerStyle(x.toInt()); });
        t.insert("text.columnMarkerVisible", [](TextView* v, const QVariant& x) { v->setColumnMarkerVisible(x.toBool()); });
        t.insert("text.eolVisible", [](TextView* v, const QVariant& x) { v->setEolVisible(x.toBool()); });
        t.insert("text.hexBase", [](TextView* v, const QVariant& x) { v->setHexBase(x.toInt()); });
        t.insert("text.hexColumns", [](TextView* v, const QVariant& x) { v->setHexColumns(x.toInt()); });
        t.insert("text.hexDivisionColumns", [](TextView* v, const QVariant& x) { v->setHexDivisionColumns(x.toInt()); });
        t.insert("text.hexGroupChars", [](TextView* v, const QVariant& x) { v->setHexGroupChars(x.toInt()); });
        // This key has a handler but no line in apply(), so the setter is reached from here only
        // when the option changes.
        t.insert("text.hiddenMargins", [](TextView* v, const QVariant& x) { v->setHiddenMargins(x.toStringList()); });
        t.insert("text.hideCursorOnTyping", [](TextView* v, const QVariant& x) { v->setHideCursorOnTyping(x.toBool()); });
        t.insert("text.highlightCaretLine", [](TextView* v, const QVariant& x) { v->setHighlightCaretLine(x.toBool()); });
        // The caret word, fold and pair switches have handlers here but are not set by apply().
        // TextView reads them from the settings through its isHighlight getters when it needs
        // them.
        t.insert("text.highlightCaretWord", [](TextView* v, const QVariant& x) { v->setHighlightCaretWord(x.toBool()); });
        t.insert("text.highlightFold", [](TextView* v, const QVariant& x) { v->setHighlightFold(x.toBool()); });
        t.insert("text.highlightPair", [](TextView* v, const QVariant& x) { v->setHighlightPair(x.toBool()); });
        t.insert("text.indentGuideStyle", [](TextView* v, const QVariant& x) { v->setIndentGuideStyle(x.toInt()); });
        t.insert("text.indentGuideVisible", [](TextView* v, const QVariant& x) { v->setIndentGuideVisible(x.toBool()); });
        t.insert("text.indentSize", [](TextView* v, const QVariant& x) { v->setIndentSize(x.toInt()); });
        t.insert("text.lineSpaceFactor", [](TextView* v, const QVariant& x) { v->setLineSpaceFactor(x.toFloat()); });
        t.insert("text.margins", [](TextView* v, const QVariant& x) { v->setMargins(x.toList()); });
        t.insert("text.multipleCaretEnabled", [](TextView* v, const QVariant& x) { v->setMultipleCaretEnabled(x.toBool()); });
        t.insert("text.tabSize", [](TextView* v, const QVariant& x) { v->setTabSize(x.toInt()); });
        t.insert("text.useTabPosition", [](TextView* v, const QVariant& x) { v->setUseTabPosition(x.toInt()); });
        t.insert("text.useTabStop", [](TextView* v, const QVariant& x) { v->setUseTabStop(x.toBool()); });
        t.insert("text.virtualSpaceEnabled", [](TextView* v, const QVariant& x) { v->setVirtualSpaceEnabled(x.toBool()); });
        t.insert("text.whiteSpaceVisibility", [](TextView* v, const QVariant& x) { v->setWhiteSpaceVisibility(x.toInt()); });
        t.insert("text.wrapColumn", [](TextView* v, const QVariant& x) { v->setWrapColumn(x.toInt()); });
        t.insert("text.wrapMode", [](TextView* v, const QVariant& x) { v->setWrapMode(x.toInt()); });
        t.insert("text.wrapSymbolVisible", [](TextView* v, const QVariant& x) { v->setWrapSymbolVisible(x.toBool()); });
        t.insert("text.zoomFactor", [](TextView* v, const QVariant& x) { v->setZoomFactor(x.toInt()); });
        return t;
    }();
    return table;
}

} // namespace

// Splits at commas and drops empty parts, so "80,,120" gives "80" and "120". The parts stay
// strings and are not checked to be numbers; an empty or invalid value gives an empty list.
QVariantList TextSettings::columnList(const QVariant& value)
{
    QVariantList columns;
    for (const QString& part : value.toString().split(',', Qt::SkipEmptyParts))
        columns.append(part);
    return columns;
}

bool TextSettings::handle(TextView* view, const QByteArray& key, const QVariant& value)
{
    // An invalid variant would turn into false or 0 in the handlers and overwrite a good setting,
    // so it stops here.
    if (!value.isValid())
        return false;
    // The match is exact, including upper and lower case, so the caller has to strip any kit
    // prefix first.
    const auto found = handlers().constFind(key);
    if (found == handlers().constEnd())
        return false;
    // On a view that keeps its own caret style these two keys change nothing, yet the result is
    // still true because the key is a known one.
    if (!(view->keepsCaretStyle() && (key == "text.caretBlink" || key == "text.caretShape")))
        (*found)(view, value);
    return true;
}

// Each value passes through the view's scope. One that the store does not have comes back invalid
// and is converted to false, 0 or an empty list.
void TextSettings::apply(TextView* v, bool lineEnds)
{
    // The built-in values come from the settings store's table, as for every reader.
    const auto get = [v](const char* key) { return v->configValue(key); };
    v->setAlternatingLineColors(get("text.alternatingLineColors").toBool());
    v->setAlternatingHexColumnColors(get("text.alternatingHexColumnColors").toBool());
    // Same exception as in handle(); the caret's period and width below are applied to such a view
    // all the same.
    if (!v->keepsCaretStyle()) {
        v->setCaretBlink(get("text.caretBlink").toBool());
        v->setCaretShape(get("text.caretShape").toInt());
    }
    v->setCaretPeriod(get("text.caretPeriod").toFloat());
    v->setCaretWidth(get("text.caretWidth").toReal());
    v->setCharSpaceFactor(get("text.charSpaceFactor").toReal());
    v->setColumnMarkerColumns(columnList(get("text.columnMarkerColumns")));
    v->setColumnMarkerStyle(get("text.columnMarkerStyle").toInt());
    v->setColumnMarkerVisible(get("text.columnMarkerVisible").toBool());
    // The line-end mode is set only here. Its key has no handler in the table, so a change of the
    // option does not reach views that are already open.
    if (lineEnds)
        v->setEol(get("text.eol").toInt());
    v->setEolVisible(get("text.eolVisible").toBool());
    v->setHexBase(get("text.hexBase").toInt());
    v->setHexColumns(get("text.hexColumns").toInt());
    v->setHexDivisionColumns(get("text.hexDivisionColumns").toInt());
    v->setHexGroupChars(get("text.hexGroupChars").toInt());
    v->setHideCursorOnTyping(get("text.hideCursorOnTyping").toBool());
    v->setHighlightCaretLine(get("text.highlightCaretLine").toBool());
    v->setIndentGuideStyle(get("text.indentGuideStyle").toInt());
    v->setIndentGuideVisible(get("text.indentGuideVisible").toBool());
    v->setIndentSize(get("text.indentSize").toInt());
    v->setLineSpaceFactor(get("text.lineSpaceFactor").toFloat());
    v->setMargins(get("text.margins").toList());
    v->setMultipleCaretEnabled(get("text.multipleCaretEnabled").toBool());
    v->setTabSize(get("text.tabSize").toInt());
    // Reads no key here; it is the same call that the theme key triggers in the table.
    v->applyColorScheme();
    v->setUseTabPosition(get("text.useTabPosition").toInt());
    v->setUseTabStop(get("text.useTabStop").toBool());
    v->setVirtualSpaceEnabled(get("text.virtualSpaceEnabled").toBool());
    v->setWhiteSpaceVisibility(get("text.whiteSpaceVisibility").toInt());
    v->setWrapColumn(get("text.wrapColumn").toInt());
    v->setWrapMode(get("text.wrapMode").toInt());
    v->setWrapSymbolVisible(get("text.wrapSymbolVisible").toBool());
    v->setZoomFactor(get("text.zoomFactor").toInt());
}
