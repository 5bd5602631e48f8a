/*
 * Prepares what the view benchmarks draw with: the path of a colour scheme, a shown text view and
 * a number margin. The view path hands the margin's width to the editor, while a headless editor
 * gets a width computed here from the document's length or line count and the scheme's font. The
 * margin is therefore sized once, for the document as it stands at the call.
 */
#include "ViewSetup.h"

#include "app/Tovik.h"
#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/TextView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace ViewSetup {

QString schemePath(const QString& name)
{
    const QString relative = QStringLiteral("/global/themes/%1/scheme.theme").arg(name);
    const QString beside = QCoreApplication::applicationDirPath() + relative;
    if (QFileInfo::exists(beside))
        return beside;
    // This path is returned without a check, so a misspelt scheme name shows up only when the
    // caller loads it.
    return QStringLiteral(ARDVANE_RESOURCE_DIR) + relative;
}

std::unique_ptr<TextView> openView(const std::shared_ptr<Document>& document, ColorScheme& scheme, bool hex,
                                   int width, int height)
{
    auto view = std::make_unique<TextView>(1);
    view->setDocumentPointer(Editor::documentHandle(document));
    // A new document takes the text layout; the hex rows are laid out on it.
    if (hex)
        view->setContentKind(0);
    view->send(20085, QVariant::fromValue<ThemeColorScheme*>(&scheme));
    // A width above 0 lets the editor size the margin to its labels.
    const QVariantMap numbers{{QStringLiteral("name"), QStringLiteral("number")},
                              {QStringLiteral("type"), QStringLiteral("number")},
                              {QStringLiteral("alignment"), QStringLiteral("right")},
                              {QStringLiteral("visible"), true},
                              {QStringLiteral("width"), 1}};
    view->setMargins(QVariantList{numbers});
    view->resize(width, height);
    view->show();
    // Lets the events queued by showing and resizing arrive before the caller measures or paints.
    QCoreApplication::processEvents();
    return view;
}

void addNumberMargin(Editor& editor, ColorScheme& scheme, bool hex)
{
    const int64_t length = editor.document()->length();
    int digits = 0;
    if (hex) {
        int64_t bytesNeeded = 1;
        // Counts the bytes the length needs, two digits each: 70000 is 0x11170, which takes 3
        // bytes and so 6 digits, while 300 takes 2 bytes and gets 4.
        for (uint64_t l = static_cast<uint64_t>(length) >> 8; l; l >>= 8)
            ++bytesNeeded;
        digits = static_cast<int>(std::max<int64_t>(4, 2 * bytesNeeded));
    } else {
        for (int64_t n = std::max<int64_t>(1, editor.document()->lineCount()); n > 0; n /= 10)
            ++digits;
        // Short documents share one width: 99 lines need 2 digits and get 3, 12345 lines get 5.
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
    // Goes in as the first margin, and a second call would add another one.
    editor.viewStyle().margins.insert(editor.viewStyle().margins.begin(), margin);
}

} // namespace ViewSetup
