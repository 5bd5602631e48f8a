// The message rows of the view switches (classic white-space, line-end,
// zoom, text-margin and focus rows; the program's caret, spacing, marker,
// guide, colouring and scheme rows) and of the margin list.
#include "text/editor/Editor.h"

#include "app/ThemeColorScheme.h"
#include "text/layout/ViewStyle.h"

#include <QPoint>
#include <QStringList>

#include <limits>

namespace {

// An int parameter: a number that fits 32 bits; anything else is refused.
bool intOf(const QVariant& value, int32_t* out)
{
    // The number is read in 64 bits and then compared with the 32-bit limits, so 4294967297 is
    // refused instead of wrapping to 1. On refusal the output keeps its old value.
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return false;
    *out = static_cast<int32_t>(number);
    return true;
}

// A real parameter: any number.
bool realOf(const QVariant& value, double* out)
{
    // Unlike intOf, this writes the output even on failure, as 0.0, so a caller must test the
    // result before using the number.
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok;
}

// Callers test this before toList() or toStringList(), since QVariant can turn a lone string into
// a one-item list. Such a string is refused here.
bool isList(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

} // namespace

// The flag is set at the start and cleared in the default case alone. A message that belongs here
// but has a bad parameter therefore counts as handled and returns an empty variant, with the
// setting unchanged.
QVariant Editor::viewMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    Q_UNUSED(lParam);
    *handled = true;
    int32_t number = 0;
    double real = 0.0;
    switch (message) {
    // ---- Classic view rows
    case 2020:
        return QVariant(static_cast<int32_t>(viewStyle_->whiteSpaceVisibility));
    case 2021:
        if (intOf(wParam, &number))
            setWhiteSpaceVisibility(number);
        return QVariant();
    case 2155:
        // setTextMargins takes both widths, so this message passes the present right width back
        // with the new left one. Message 2157 does the reverse.
        if (intOf(wParam, &number))
            setTextMargins(number, viewStyle_->rightMarginWidth);
        return QVariant();
    case 2156:
        return QVariant(viewStyle_->leftMarginWidth);
    case 2157:
        if (intOf(wParam, &number))
            setTextMargins(viewStyle_->leftMarginWidth, number);
        return QVariant();
    case 2158:
        return QVariant(viewStyle_->rightMarginWidth);
    case 2355:
        return QVariant(viewStyle_->eolVisible);
    case 2356:
        setEolVisible(wParam.toBool());
        return QVariant();
    case 2373:
        // The time stamp margins are recomputed after setZoom, so that their widths fit the new
        // zoom. The zoom keys 2333 and 2334 send this message and so get the same update.
        if (intOf(wParam, &number)) {
            setZoom(number);
            updateTimestampMarginWidths();
        }
        return QVariant();
    case 2374:
        return QVariant(viewStyle_->zoom());
    case 2380:
        setFocused(wParam.toBool());
        return QVariant();
    case 2421:
        setHotspotSingleLine(wParam.toBool());
        return QVariant();
    case 2497:
        return QVariant(viewStyle_->hotspotSingleLine);
    case 2631:
        // One drawing technology: the surface the widget layer hands in.
        return QVariant(0);

    // ---- Caret appearance and view settings
    case 30035:
        return QVariant(static_cast<int32_t>(viewStyle_->caretShape));
    case 30036:
        return QVariant(viewStyle_->caretWidth);
    case 30039:
        if (intOf(wParam, &number))
            setCaretShape(number);
        return QVariant();
    case 30040:
        if (realOf(wParam, &real))
            setCaretWidth(real);
        return QVariant();
    case 30043:
        if (realOf(wParam, &real))
            setCharSpaceFactor(real);
        return QVariant();
    case 30044:
        if (isList(wParam))
            setColumnMarkerColumns(wParam.toList());
        return QVariant();
    case 30045:
        if (intOf(wParam, &number))
            setColumnMarkerStyle(number);
        return QVariant();
    case 30046:
        setColumnMarkerVisible(wParam.toBool());
        return QVariant();
    case 30066:
        setHighlightCaretLine(wParam.toBool());
        return QVariant();
    case 30072:
        if (intOf(wParam, &number))
            setIndentGuideStyle(number);
        return QVariant();
    case 30073:
        setIndentGuideVisible(wParam.toBool());
        return QVariant();
    case 30077:
        setAlternatingLineColors(wParam.toBool());
        return QVariant();
    case 30078:
        // The parameter is read as a double and narrowed to the float that the setter is given.
        if (realOf(wParam, &real))
            setLineSpaceFactor(static_cast<float>(real));
        return QVariant();
    case 30089:
        setAlternatingHexColumnColors(wParam.toBool());
        return QVariant();
    case 30092:
        if (intOf(wParam, &number))
            setHexDivisionColumns(number);
        return QVariant();
    case 30151: {
        QByteArray key;
        // A key that cannot be read as bytes gives an empty variant, and no colour is looked up.
        if (!bytesOf(wParam, &key))
            return QVariant();
        return QVariant(themeColor(key, lParam.toBool()));
    }
    case 30155:
        setScreenReversed(wParam.toBool());
        return QVariant();
    case 20085:
        // A variant of another type is ignored, but a null pointer of this type passes the test
        // and reaches setThemeScheme.
        if (wParam.userType() == qMetaTypeId<ThemeColorScheme*>())
            setThemeScheme(wParam.value<ThemeColorScheme*>());
        return QVariant();

    // ---- Margins
    case 30080:
        // Without this test a value that is no point would convert to (0,0), and the caller would
        // get the margin at x 0 as if it had asked for it. The y of the point is not used.
        if (wParam.userType() != QMetaType::QPoint && wParam.userType() != QMetaType::QPointF)
            return QVariant();
        return QVariant(marginTypeAtX(wParam.toPointF().x()));
    case 30081: {
        QByteArray name;
        // An unreadable name gives an empty map, not an empty variant, so the caller can treat the
        // answer as a map in both cases.
        return QVariant(bytesOf(wParam, &name) ? marginDescription(name) : QVariantMap());
    }
    case 30082:
        return QVariant(marginNames());
    case 30083:
        // Both list types are accepted; anything else leaves the hidden margins as they are.
        if (isList(wParam))
            setHiddenMargins(wParam.toStringList());
        return QVariant();
    case 30084: {
        QByteArray name;
        if (bytesOf(wParam, &name))
            removeMargin(name);
        return QVariant();
    }
    case 30085:
        clearMargins();
        return QVariant();
    case 30086:
        // The type test keeps a value that is no map from reaching setMargin as an empty
        // description. The widths are updated afterwards because the map may have added or changed
        // a time stamp margin.
        if (wParam.userType() == QMetaType::QVariantMap) {
            setMargin(wParam.toMap());
            updateTimestampMarginWidths();
        }
        return QVariant();
    case 30087:
        setMarginTrackChange(wParam.toBool());
        return QVariant();
    default:
        *handled = false;
        return QVariant();
    }
}
