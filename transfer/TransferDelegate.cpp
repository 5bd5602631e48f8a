/*
 * Draws transfer rows by filling one set of widgets from a row's progress map and rendering them
 * through the view's painter. paint first lets the style draw the background and selection, then
 * sets the labels, icon and bar, and renders the container on top. The wording comes from static
 * functions that depend on the map and the transfer's state alone, the state being asked from the
 * transfer centre by uuid. Since the rows share the widgets, what one row sets stays until the
 * next row is painted, so each value has to be set or cleared for each row.
 */
#include "transfer/TransferDelegate.h"

#include "app/ApplicationTheme.h"
#include "transfer/FileSystemItem.h"
#include "transfer/TransferCenter.h"
#include "widgets/HtmlLabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>

namespace {

// Equal to Qt::UserRole; the row's progress map is stored under it.
constexpr int kProgressRole = 256;
constexpr int kFarAway = -16777215;

// Plain text keeps markup in a file or folder name from being interpreted.
HtmlLabel* transferRowLabel(const char* name, QWidget* parent)
{
    auto* label = new HtmlLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setElideMode(Qt::ElideRight);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// An empty text hides the label but leaves the old text stored in it. Unchanged text is not set
// again, which spares work on repeated paints.
void showTransferRowText(HtmlLabel* label, const QString& text, Qt::Alignment alignment)
{
    label->setHidden(text.isEmpty());
    if (text.isEmpty())
        return;
    if (label->storedText() != text)
        label->setText(text);
    label->setAlignment(alignment);
}

} // namespace

TransferDelegate::TransferDelegate(QWidget* view)
    : QStyledItemDelegate(view)
{
    // Without a theme the icon stays null, and paint draws a transparent square for paused rows.
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        pauseIcon_ = theme->icon(QStringLiteral("tovik::pause"));
    Q_ASSERT(view);
    // As a child of the view the container takes its style sheet and palette, and is deleted with
    // it.
    container_ = new QWidget(view);
    container_->setObjectName(QStringLiteral("ItemContainer"));
    dateLabel_ = transferRowLabel("DateLabel", container_);
    iconLabel_ = transferRowLabel("IconLabel", container_);
    infoLabel_ = transferRowLabel("InfoLabel", container_);
    progressBar_ = new QProgressBar(container_);
    auto* texts = new QHBoxLayout;
    texts->addWidget(infoLabel_);
    texts->addStretch();
    texts->addWidget(dateLabel_);
    auto* column = new QVBoxLayout;
    column->addLayout(texts);
    column->addWidget(progressBar_);
    auto* row = new QHBoxLayout(container_);
    row->addWidget(iconLabel_);
    row->addLayout(column);
    // A child widget is shown along with its parent, so it is moved away to keep it from covering
    // the rows.
    container_->move(kFarAway, kFarAway);
}

// Below 100 percent the text tells how far the task is, from 100 on what it did. Each form reads
// the size strings as the map holds them, already formatted.
QString TransferDelegate::summaryText(const QVariantMap& map, int state)
{
    const int percent = map.value(QStringLiteral("transfer.percent")).toInt();
    const int failed = map.value(QStringLiteral("transfer.failedCount")).toInt();
    const int processed = map.value(QStringLiteral("transfer.processedCount")).toInt();
    const bool local = map.value(QStringLiteral("transfer.localFileSystem")).toBool();
    const QString action = map.value(QStringLiteral("transfer.action")).toString();
    const QString processedSize = map.value(QStringLiteral("transfer.processedSize")).toString();
    if (percent < 100) {
        // A removal moves no bytes, so it counts items, for example 3/10.
        if (action == QLatin1String("transfer.remove")) {
            return tr("%1/%2 Speed: %3")
                .arg(processed)
                .arg(map.value(QStringLiteral("transfer.count")).toInt())
                .arg(map.value(QStringLiteral("transfer.countSpeed")).toString());
        }
        // A paused row shows zero, whatever speed the map still holds.
        const QString speed = state == TransferCenter::StatePaused ? QStringLiteral("0 B/s")
                                                                  : map.value(QStringLiteral("transfer.speed")).toString();
        // A stall replaces the speed, except in a paused row, which is expected to stand still.
        if (state != TransferCenter::StatePaused && map.value(QStringLiteral("transfer.stalled")).toBool())
            return tr("%1/%2 Stalled: the server does not answer")
                .arg(processedSize, map.value(QStringLiteral("transfer.size")).toString());
        return tr("%1/%2 Speed: %3").arg(processedSize, map.value(QStringLiteral("transfer.size")).toString(), speed);
    }
    QString base;
    if (action == QLatin1String("transfer.download") || action == QLatin1String("transfer.open"))
        base = local ? tr("%1 copied") : tr("%1 downloaded");
    else if (action == QLatin1String("transfer.upload"))
        base = local ? tr("%1 copied") : tr("%1 uploaded");
    else if (action == QLatin1String("transfer.remove"))
        base = tr("%1 removed");
    // A failed item may have left bytes unmoved: the row says how many of
    // all there were moved.
    const QString moved = failed > 0 && action != QLatin1String("transfer.remove")
        ? tr("%1 of %2").arg(processedSize, map.value(QStringLiteral("transfer.size")).toString())
        : processedSize;
    // Two failures after 3 MB of 10 MB give "3 MB of 10 MB downloaded, 2 items failed"; without
    // failures it is just "10 MB downloaded". An unknown action leaves base empty, with no place
    // for the amount.
    QString summary = base.isEmpty() ? QString() : base.arg(moved);
    if (failed > 0)
        summary += QStringLiteral(", ") + (failed == 1 ? tr("%1 item failed") : tr("%1 items failed")).arg(failed);
    return summary;
}

QString TransferDelegate::titleText(const QVariantMap& map, int state)
{
    const bool local = map.value(QStringLiteral("transfer.localFileSystem")).toBool();
    const QString action = map.value(QStringLiteral("transfer.action")).toString();
    // A transfer within the local file system reads "copy" in both directions, but opening and
    // removing keep their own words. An unknown action shows what follows its first dot, so
    // "transfer.link" becomes LINK.
    QString word;
    if (local && (action == QLatin1String("transfer.download") || action == QLatin1String("transfer.upload")))
        word = tr("copy");
    else if (action == QLatin1String("transfer.download"))
        word = tr("download");
    else if (action == QLatin1String("transfer.upload"))
        word = tr("upload");
    else if (action == QLatin1String("transfer.open"))
        word = tr("open");
    else if (action == QLatin1String("transfer.remove"))
        word = tr("remove");
    else
        word = action.section(QLatin1Char('.'), 1);
    // One arg call fills the three places together, so a folder name that contains %2 is not
    // filled in again.
    QString title = QStringLiteral("%1 %2 [%3]").arg(map.value(QStringLiteral("transfer.targetDirectory")).toString(),
        word.toUpper(), map.value(QStringLiteral("transfer.datetime")).toString());
    // A paused row is paused, whatever its server does meanwhile.
    const bool stalled = state != TransferCenter::StatePaused && map.value(QStringLiteral("transfer.stalled")).toBool();
    // A stalled task has no useful time left, so the word takes its place; a finished one gets no
    // prefix.
    if (map.value(QStringLiteral("transfer.percent")).toInt() < 100 && stalled)
        title.prepend(tr("Stalled") + QLatin1Char(' '));
    else if (map.value(QStringLiteral("transfer.percent")).toInt() < 100)
        title.prepend(tr("Time left") + QStringLiteral(": %1 ").arg(map.value(QStringLiteral("transfer.leftTime")).toString()));
    return title;
}

// %p is left in the text for the progress bar, which replaces it with its own percentage. States
// without a word of their own, the 0 used without a centre among them, show the number alone.
QString TransferDelegate::progressFormat(int state)
{
    switch (state) {
    case TransferCenter::StatePausing:
        return QStringLiteral("%p% ") + tr("Pausing");
    case TransferCenter::StatePaused:
        return QStringLiteral("%p% ") + tr("Paused");
    case TransferCenter::StateResuming:
        return QStringLiteral("%p% ") + tr("Resuming");
    case TransferCenter::StateRemoving:
        return QStringLiteral("%p% ") + tr("Removing");
    default:
        return QStringLiteral("%p%");
    }
}

void TransferDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    copy.state &= ~QStyle::State_HasFocus;
    copy.showDecorationSelected = true;
    // The icon and its size are saved before they are cleared below; the style then draws just
    // background and selection, and the labels draw the rest.
    const QIcon rowIcon = copy.icon;
    copy.text.clear();
    copy.icon = QIcon();
    const int iconSize = copy.decorationSize.width();
    copy.decorationSize = QSize(-1, -1);
    QStyle* style = copy.widget ? copy.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, copy.widget);
    // An index without a model has no map to show, so the row ends with its background.
    if (!index.isValid() || !index.model())
        return;

    const QVariantMap map = index.data(kProgressRole).toMap();
    const QString uuid = map.value(QStringLiteral("transfer.uuid")).toString();
    TransferCenter* center = TransferCenter::instance();
    const int state = center ? center->transferState(uuid) : 0;
    const QString errorState = map.value(QStringLiteral("transfer.failedCount")).toInt() >= 1 ? QStringLiteral("Error")
                                                                                             : QString();
    // Style sheet rules that test a property are applied again only on a repolish. Doing it just
    // on a change saves that cost between rows that are alike.
    if (progressBar_->property("state").toString() != errorState) {
        progressBar_->setProperty("state", errorState);
        progressBar_->style()->unpolish(progressBar_);
        progressBar_->style()->polish(progressBar_);
    }

    QString item = FileSystemItem::visibleText(map.value(QStringLiteral("transfer.currentItem")).toString());
    const int percent = map.value(QStringLiteral("transfer.percent")).toInt();
    const int processed = map.value(QStringLiteral("transfer.processedCount")).toInt();
    // The last file's name would stand for the whole task, so two or more items show their number
    // instead.
    if (percent == 100 && processed >= 2)
        item = tr("%1 items").arg(processed);

    const QIcon icon = state == TransferCenter::StatePaused ? pauseIcon_ : rowIcon;
    iconLabel_->setFixedWidth(iconSize);
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off);
    // Covers rows without an icon; a size of zero is left out because such a pixmap holds nothing
    // to fill.
    if (pixmap.isNull() && iconSize > 0) {
        pixmap = QPixmap(iconSize, iconSize);
        pixmap.fill(Qt::transparent);
    }
    iconLabel_->setPixmap(pixmap);
    iconLabel_->setAlignment(option.decorationAlignment);

    showTransferRowText(dateLabel_, titleText(map, state), option.displayAlignment);
    showTransferRowText(infoLabel_, QStringLiteral("%1 - %2").arg(item, summaryText(map, state)), option.displayAlignment);

    // A progress bar may repaint at once when its value changes, which must not happen in the
    // middle of painting the view.
    progressBar_->setUpdatesEnabled(false);
    // A task ends at 100 percent also when items failed; its bar shows how
    // far it got and that it failed.
    const bool endedFailing = percent >= 100 && !errorState.isEmpty();
    progressBar_->setFormat(endedFailing ? QStringLiteral("%p% ") + tr("Failed") : progressFormat(state));
    // A task that ended with failures and a reached percentage of 40 shows a bar at 40 with "40%
    // Failed". Without that value the bar falls back to the ended percentage.
    progressBar_->setValue(
        endedFailing ? map.value(QStringLiteral("transfer.reachedPercent"), percent).toInt() : percent);
    progressBar_->setUpdatesEnabled(true);

    painter->save();
    painter->translate(option.rect.topLeft());
    container_->setFixedSize(option.rect.size());
    // Layout changes are normally handled later by the event loop; the widgets need their new
    // places before the render below.
    container_->layout()->activate();
    // Draws the children without the container's own background, which would hide the selection
    // painted by the style.
    container_->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

// The tallest of the style's hint, the icon and the widgets sets the height: 18, 32 and 44 give
// 44. The container is measured with the texts last put in it, not with those of this index.
QSize TransferDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    container_->adjustSize();
    const int height = std::max({QStyledItemDelegate::sizeHint(option, index).height(), option.decorationSize.height(),
        container_->height()});
    return QSize(option.rect.width(), height);
}
