/*
 * Draws list rows in layers: the style paints the background from an option stripped of text and
 * icon, then the icon, the main text and the detail go on top. Painting and measuring share one
 * QTextDocument, whose content and font are replaced on each call, so a value needed later must be
 * read before the next setHtml. paint lays the two texts out separately, while sizeHint measures
 * them joined and in bold.
 */
#include "widgets/HtmlDelegate.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "widgets/HtmlAbstractModel.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QWindow>

namespace {

// An option that carries no widget falls back to the application's style.
QStyle* htmlRowStyle(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Renders the document into a transparent pixmap first, so that the row's
// painter state (clip, opacity) applies to the text as one image.
void drawDocument(QPainter* painter, QTextDocument* document, const QSize& size, const QPoint& at,
                  const QAbstractTextDocumentLayout::PaintContext& context)
{
    // The detail's width goes to zero or below when the main text leaves no room for it; a QPixmap
    // of such a size is null and cannot be painted on.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    QPixmap pixmap(size);
    // A new QPixmap starts with undefined pixels, which would otherwise cover the row's
    // background.
    pixmap.fill(Qt::transparent);
    QPainter pixmapPainter(&pixmap);
    document->documentLayout()->draw(&pixmapPainter, context);
    pixmapPainter.end();
    painter->drawPixmap(at, pixmap);
}

} // namespace

HtmlDelegate::HtmlDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , document_(new QTextDocument(this))
{
    document_->setUndoRedoEnabled(false);
    // Stays null when there is no main window or it has no native window yet; scaleFactor is then
    // asked with a null screen.
    QScreen* screen = nullptr;
    if (AbstractMainWindow* window = mainWindowOf(parent)) {
        if (QWindow* handle = window->windowHandle())
            screen = handle->screen();
    }
    ApplicationTheme* theme = ApplicationTheme::instance();
    // Two pixels at scale 1; a factor of 1.5 gives a margin of 3.
    document_->setDocumentMargin(2 * (theme ? theme->scaleFactor(screen) : 1.0));
    QTextOption textOption = document_->defaultTextOption();
    // Without wrapping, idealWidth gives the full width of a text even when the row is narrower.
    textOption.setWrapMode(QTextOption::NoWrap);
    document_->setDefaultTextOption(textOption);
    const QRect geometry = QApplication::desktop()->screenGeometry(-1);
    // QRect::right() is left + width - 1, hence the + 1: a screen from 0 to 1919 gives 1920.
    fallbackShift_ = geometry.right() - geometry.left() + 1;
}

void HtmlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!showFocus_)
        opt.state &= ~QStyle::State_HasFocus;
    QStyle* style = htmlRowStyle(opt);

    // Text and icon are kept aside and cleared in the option, so the style draws only the
    // background, selection and focus. Left in place, the raw markup would be painted under the
    // rich text.
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();

    // The background of a row's first item is stretched to the content's left edge, which lies at
    // minus the scroll value: scrolled by 30, it starts at x = -30. The item's own left edge is
    // put back afterwards, since the text and icon rectangles below are worked out from opt.rect.
    if (opt.viewItemPosition == QStyleOptionViewItem::Beginning
        || opt.viewItemPosition == QStyleOptionViewItem::OnlyOne) {
        const int left = opt.rect.left();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent()))
            opt.rect.setLeft(-area->horizontalScrollBar()->value());
        else
            opt.rect.setLeft(-fallbackShift_);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        opt.rect.setLeft(left);
    } else {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }

    painter->save();
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    QRect decorationRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
    // An icon on the right gets a square as high as the row, and the text gives up that much
    // width. For a row at x = 0, 200 wide and 20 high, with m = 2, the square covers 183 to 202
    // and the text's right edge is set to 180.
    if (decorationRect.isValid() && opt.decorationSize.width() >= 1 && opt.decorationSize.height() >= 1
        && opt.decorationPosition == QStyleOptionViewItem::Right) {
        const int m = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget);
        const int h = opt.rect.height();
        decorationRect = QRect(0, opt.rect.top(), h, h);
        decorationRect.moveRight(opt.rect.right() + m + 1);
        textRect.setRight(opt.rect.width() - h);
    }
    icon.paint(painter, decorationRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected) {
        // The main text of a selected row takes the Inactive highlight colour when the view is not
        // active, and also whenever the application's "Style" property is "windowsvista".
        const bool inactive = !(opt.state & QStyle::State_Active)
            || qApp->property("Style").toString() == QLatin1String("windowsvista");
        context.palette.setColor(QPalette::Text,
                                 opt.palette.color(inactive ? QPalette::Inactive : QPalette::Active,
                                                   QPalette::HighlightedText));
    }
    document_->setHtml(selected ? QLatin1String("<b>") + text + QLatin1String("</b>") : text);
    document_->setDefaultFont(opt.font);
    document_->setTextWidth(textRect.width());
    const QSizeF documentSize = document_->size();
    drawDocument(painter, document_,
                 QSize(static_cast<int>(documentSize.width()), static_cast<int>(documentSize.height())),
                 textRect.topLeft(), context);

    // A model without the HtmlAbstractModel base gives a null pointer here, and its rows are
    // painted without a detail.
    const auto* model = dynamic_cast<const HtmlAbstractModel*>(index.model());
    const QString detail = model ? model->itemDetail(index) : QString();
    if (!detail.isEmpty()) {
        // Must be read now: the setHtml below replaces the main text this width belongs to.
        const int w = static_cast<int>(document_->idealWidth());
        document_->setHtml(QLatin1String("<i>") + detail + QLatin1String("</i>"));
        const int spaceWidth = opt.fontMetrics.horizontalAdvance(QLatin1Char(' '));
        // The detail is right-aligned but starts at least two spaces after the main text. With the
        // text area at 0 to 199, a space of 4 and a detail 60 wide, a main text of 80 gives
        // max(88, 139) = 139. A main text of 150 gives x = 158, which leaves 42 pixels, and the
        // detail is cut off there.
        const int x = std::max(w + 2 * spaceWidth,
                               textRect.right() - static_cast<int>(document_->idealWidth()));
        const int width = textRect.right() - x + 1;
        document_->setTextWidth(width);
        context.palette.setColor(QPalette::Text,
                                 selected ? opt.palette.color(QPalette::Active, QPalette::HighlightedText)
                                          : opt.palette.color(QPalette::Disabled, QPalette::Text));
        drawDocument(painter, document_, QSize(width, textRect.height()), QPoint(x, textRect.top()),
                     context);
    }
    painter->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = htmlRowStyle(opt);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QRect decorationRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);

    QString text = opt.text;
    if (const auto* model = dynamic_cast<const HtmlAbstractModel*>(index.model()))
        text = model->fullText(index);
    // Always the bold form: selecting a row must never make it wider than its hint.
    document_->setHtml(QLatin1String("<b>") + text + QLatin1String("</b>"));
    document_->setDefaultFont(opt.font);

    // textRect.left() brings in whatever the style places before the text, so an icon on the left
    // needs no case in the switch below.
    int width = static_cast<int>(textRect.left() + document_->idealWidth());
    int height = static_cast<int>(document_->size().height());
    switch (opt.decorationPosition) {
    case QStyleOptionViewItem::Right:
        // Room for the square icon that paint puts at the right end: a text edge at 124 and a
        // height of 18 give a width of 142.
        width += height;
        break;
    case QStyleOptionViewItem::Top:
    case QStyleOptionViewItem::Bottom:
        // An icon above or below the text adds to the height instead of the width.
        height += decorationRect.height();
        break;
    default:
        break;
    }
    return QSize(width, height);
}
