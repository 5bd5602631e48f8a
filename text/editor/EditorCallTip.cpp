// The call tip of the editor core: opening it beside the caret inside the
// text area, its highlighted span, the clicks on its arrows, which key
// commands leave it open, and the messages 2200 to 2214.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/PopupPlacement.h"
#include "text/layout/CallTip.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

namespace {

constexpr uint64_t kCallTipClickBit = uint64_t(1) << 0;

} // namespace

std::unique_ptr<Surface> Editor::createMeasuringSurface()
{
    return nullptr;
}

void Editor::showCallTip(const QByteArray& text, Point point)
{
    hideCompletion();
    std::unique_ptr<Surface> measure = createMeasuringSurface();
    if (!measure)
        return;
    const QFont& font = viewStyle_->styleOrFallback("calltip.text")->font();
    const CallTip::Point at{point.x, point.y};
    const CallTip::Rectangle placed = callTip_->start(*measure, mainCaret().position(), at, lineHeight(), text, font);
    createCallTipWindow(PopupPlacement::callTip(placed, textRectangle(), lineHeight()));
}

void Editor::callTipClicked()
{
    if (testNotificationBits(kCallTipClickBit))
        postEvent(QSharedPointer<QEvent>(new SciCalltipClickEvent(callTip_->clickPlace())));
}

// Moving or extending by a unit, overtype and deleting back leave the tip
// open, and so does any command given 1 as its first parameter; deleting back
// closes it once the caret reaches the position the tip belongs to.
bool Editor::callTipKeepsOpen(int32_t message, const QVariant& wParam)
{
    switch (message) {
    case 2326:
    case 2344:
        return mainCaret().position() > callTip_->startPosition();
    case 2324:
    case 20192:
    case 20193:
    case 20194:
        return true;
    default:
        break;
    }
    bool ok = false;
    return wParam.toInt(&ok) == 1 && ok;
}

QVariant Editor::callTipMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case 2200: {
        bool ok = false;
        const int64_t position = wParam.toLongLong(&ok);
        QByteArray text;
        if (!bytesOf(lParam, &text)) {
            if (lParam.userType() != QMetaType::QString)
                return QVariant(0);
            text = lParam.toString().toUtf8();
        }
        if (!ok || !isDocumentPosition(position))
            return QVariant(0);
        // The tip shows text up to the first NUL, as the byte text would have ended there.
        const int end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        showCallTip(text, pointFromPosition(SelectionPosition(position)));
        return QVariant(0);
    }
    case 2201:
        callTip_->cancel();
        return QVariant(0);
    case 2202:
        return callTip_->isActive();
    case 2203:
        return QVariant::fromValue<qint64>(callTip_->startPosition());
    case 2204:
        callTip_->setHighlight(wParam.toInt(), lParam.toInt());
        return QVariant(0);
    case 2212:
        callTip_->setTabSize(wParam.toInt());
        invalidateStyle();
        return QVariant(0);
    case 2213:
        callTip_->setAbove(wParam.toBool());
        invalidateStyle();
        return QVariant(0);
    case 2214:
        callTip_->setStartPosition(wParam.toLongLong());
        return QVariant(0);
    default:
        *handled = false;
        return QVariant();
    }
}
