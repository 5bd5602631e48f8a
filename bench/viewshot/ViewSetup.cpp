#include "ViewSetup.h"

#include "app/Tovik.h"
#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePainter.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace ViewSetup {

QString schemePath(const QString& name)
{
    const QString relative = QStringLiteral("/global/themes/%1/scheme.theme").arg(name);
    const QString beside = QCoreApplication::applicationDirPath() + relative;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(ARDVANE_RESOURCE_DIR) + relative;
}

void addNumberMargin(Editor& editor, ColorScheme& scheme, bool hex)
{
    const int64_t length = editor.document()->length();
    int digits = 0;
    if (hex) {
        int64_t bytesNeeded = 1;
        for (uint64_t l = static_cast<uint64_t>(length) >> 8; l; l >>= 8)
            ++bytesNeeded;
        digits = static_cast<int>(std::max<int64_t>(4, 2 * bytesNeeded));
    } else {
        for (int64_t n = std::max<int64_t>(1, editor.document()->lineCount()); n > 0; n /= 10)
            ++digits;
        digits = std::max(digits, 3);
    }
    const QFontMetricsF metrics(scheme.findStyleOrDefault("margin.number")->font());
    ViewMargin margin;
    margin.name = "number";
    margin.setType(Tovik::MarginNumber);
    margin.setBorder(ViewMargin::NoBorder);
    margin.setAlignment(ViewMargin::AlignRight);
    margin.setVisible(true);
    // The room around the digits is part of the width rather than padding,
    // so that the margin's colour covers it.
    const double text = metrics.horizontalAdvance(QString(digits, QLatin1Char('9')));
    margin.setWidth(static_cast<int32_t>(std::ceil(text + 2 * metrics.averageCharWidth())));
    margin.setRightPadding(4);
    editor.viewStyle().margins.insert(editor.viewStyle().margins.begin(), margin);
}

void paintScreen(Editor& editor, Surface& surface, int width, int height)
{
    ViewStyle& style = editor.viewStyle();
    LinePainter* painter = editor.linePainter();
    const int rowHeight = std::max<int32_t>(1, editor.lineHeight());
    const int rows = (height + rowHeight - 1) / rowHeight;
    const int64_t top = editor.topDisplayLine();
    const int64_t count = editor.displayLineModel()->displayLineCount();
    const double right = width;
    int row = 0;
    for (; row < rows && top + row < count; ++row) {
        const double y = double(row) * rowHeight;
        painter->paintLine(surface, style, top + row,
                           Window::Rectangle{double(style.textStart), y, right, y + rowHeight});
    }
    if (row < rows)
        painter->paintBelowLastLine(
            surface, style, Window::Rectangle{double(style.textStart), double(row) * rowHeight, right, double(height)});
    painter->paintMargins(surface, style, Window::Rectangle{0, 0, right, double(height)});
}

} // namespace ViewSetup
