/*
 * Shows one transfer as a small panel with a progress ring around its icon, two lines of text and
 * a menu. updateFromItem rebuilds the panel from a model item, and ends by drawing the ring with
 * progressIcon. The menu's actions go to the transfer centre with the label's uuid, and
 * prepareMenu sets which of them apply as the menu opens. After a task other than a download has
 * ended without failures, the label deletes itself when the finished lifetime has passed.
 */
#include "transfer/TransferLabel.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "transfer/FileSystemItem.h"
#include "transfer/TransferCenter.h"
#include "widgets/HtmlLabel.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStandardItem>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// The role under which the list's items keep their progress map, the same one the row delegate
// reads.
constexpr int kLabelProgressRole = 256;
constexpr int kLongestItem = 30;
// Shared by all labels, in milliseconds.
int transferLabelLifetimeMs = 30000;

HtmlLabel* transferLabelPart(const char* name, Qt::TextElideMode mode, QWidget* parent)
{
    auto* label = new HtmlLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setElideMode(mode);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The format is compared too, since the same string looks different as plain and as rich text. It
// is set before the text, so that the text is never read in the old format. An empty text hides
// its line.
void showTransferLabelText(HtmlLabel* label, const QString& text, Qt::TextFormat format)
{
    if (label->storedText() != text || label->storedTextFormat() != format) {
        label->setTextFormat(format);
        label->setText(text);
    }
    label->setHidden(text.isEmpty());
}

} // namespace

// Builds the menu, the button that opens it and the three labels, all of them children of this
// frame and deleted with it. The texts stay empty until the first updateFromItem.
TransferLabel::TransferLabel(const QString& uuid, QWidget* parent)
    : QFrame(parent)
    , uuid_(uuid)
{
    setFrameShape(QFrame::StyledPanel);
    menu_ = new QMenu(this);
    openAction_ = menu_->addAction(tr("&Open target directory"));
    openAction_->setEnabled(false);
    menu_->addSeparator();
    pauseAction_ = menu_->addAction(tr("&Pause"));
    resumeAction_ = menu_->addAction(tr("Res&ume"));
    QAction* removeAction = menu_->addAction(tr("&Remove"));
    // Turns a method of the centre into a slot for this label's uuid. The centre is looked up when
    // the action is triggered, so the menu does nothing once it is gone.
    const auto onCenter = [this](void (TransferCenter::*operation)(const QString&)) {
        return [this, operation] {
            if (TransferCenter* center = TransferCenter::instance())
                (center->*operation)(uuid_);
        };
    };
    connect(openAction_, &QAction::triggered, this, onCenter(&TransferCenter::openTargetDirectory));
    connect(pauseAction_, &QAction::triggered, this, onCenter(&TransferCenter::pauseTransfer));
    connect(resumeAction_, &QAction::triggered, this, onCenter(&TransferCenter::resumeTransfer));
    connect(removeAction, &QAction::triggered, this, onCenter(&TransferCenter::removeTransfer));
    // The state may change while the menu is closed, so the actions are set each time it opens.
    connect(menu_, &QMenu::aboutToShow, this, &TransferLabel::prepareMenu);

    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("ActionButton"));
    button->setAutoRaise(true);
    button->setArrowType(Qt::UpArrow);
    // Lets a plain click open the menu; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu_);

    iconLabel_ = transferLabelPart("IconLabel", Qt::ElideNone, this);
    itemLabel_ = transferLabelPart("ItemLabel", Qt::ElideMiddle, this);
    infoLabel_ = transferLabelPart("InfoLabel", Qt::ElideRight, this);

    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(itemLabel_);
    lines->addWidget(infoLabel_);
    auto* row = new QHBoxLayout(this);
    QStyle* s = style();
    // Half the style's margins keep the panel compact; the division drops the remainder, so 9
    // becomes 4.
    row->setContentsMargins(s->pixelMetric(QStyle::PM_LayoutLeftMargin) / 2, s->pixelMetric(QStyle::PM_LayoutTopMargin) / 2,
        s->pixelMetric(QStyle::PM_LayoutRightMargin) / 2, s->pixelMetric(QStyle::PM_LayoutBottomMargin) / 2);
    row->addWidget(iconLabel_);
    row->addLayout(lines);
    row->addWidget(button);
}

// Read when a label starts its timer, so a change does not reach timers that already run.
void TransferLabel::setFinishedLifetime(int ms) { transferLabelLifetimeMs = ms; }

int TransferLabel::finishedLifetime() { return transferLabelLifetimeMs; }

void TransferLabel::prepareMenu()
{
    TransferCenter* center = TransferCenter::instance();
    const int state = center ? center->transferState(uuid_) : 0;
    // Pausing counts as held, so the user can resume before the pause has taken effect. A resuming
    // transfer offers Pause again.
    const bool held = state == TransferCenter::StatePausing || state == TransferCenter::StatePaused;
    openAction_->setEnabled(center && center->targetDirectoryExists(uuid_));
    pauseAction_->setVisible(!held);
    resumeAction_->setVisible(held);
}

// Safe to call for each progress report: texts are set only when they differ, and the removal
// timer starts once. The order matters near the end, where the error state must be in place before
// the ring is drawn.
void TransferLabel::updateFromItem(const QStandardItem* item)
{
    if (!item)
        return;
    TransferCenter* center = TransferCenter::instance();
    QIcon icon = item->icon();
    const QVariantMap map = item->data(kLabelProgressRole).toMap();
    const int percent = map.value(QStringLiteral("transfer.percent")).toInt();
    const int failed = map.value(QStringLiteral("transfer.failedCount")).toInt();
    const int processed = map.value(QStringLiteral("transfer.processedCount")).toInt();
    const bool local = map.value(QStringLiteral("transfer.localFileSystem")).toBool();
    const QString action = map.value(QStringLiteral("transfer.action")).toString();
    const QString processedSize = map.value(QStringLiteral("transfer.processedSize")).toString();
    QString itemText = FileSystemItem::visibleText(map.value(QStringLiteral("transfer.currentItem")).toString());
    Qt::TextFormat itemFormat = Qt::PlainText;
    // The limit is turned into a width of 30 spaces, so the space kept does not depend on the
    // letters in the name. With spaces of 4 pixels a longer name is cut in the middle to 120; a
    // name of exactly 30 characters stays whole here.
    if (itemText.size() > kLongestItem) {
        const QFontMetrics metrics(itemLabel_->font());
        itemText = metrics.elidedText(itemText, Qt::ElideMiddle, kLongestItem * metrics.horizontalAdvance(QLatin1Char(' ')));
    }
    QString info;
    // A task ends at 100 percent also when items failed: the ring and the
    // text then show how far it got.
    int shownPercent = percent;
    if (percent >= 100) {
        if (processed >= 2)
            itemText = tr("%1 items").arg(processed);
        QString moved = processedSize;
        // A task that stopped at 60 percent with 6 MB of 10 MB moved draws a ring of 60 rather
        // than the full icon that 100 would give.
        if (failed > 0) {
            shownPercent = map.value(QStringLiteral("transfer.reachedPercent"), percent).toInt();
            moved = tr("%1 of %2").arg(processedSize, map.value(QStringLiteral("transfer.size")).toString());
        }
        // For an action not named here info stays empty, which hides the second line.
        if (action == QLatin1String("transfer.download") || action == QLatin1String("transfer.open"))
            info = QStringLiteral("%1 %2").arg(moved, local ? tr("copied") : tr("downloaded"));
        else if (action == QLatin1String("transfer.upload"))
            info = QStringLiteral("%1 %2").arg(map.value(QStringLiteral("transfer.datetime")).toString(),
                local ? tr("copied") : tr("uploaded"));
        else if (action == QLatin1String("transfer.remove"))
            info = tr("%1 removed").arg(processedSize);
        // A failed task gets no timer, so its message stays until the label is removed in another
        // way.
        if (failed > 0) {
            // The item is a name from outside: escaped before the markup.
            itemText = itemText.toHtmlEscaped() + QStringLiteral(", ")
                + QStringLiteral("<font color=\"red\">%1 %2</font>").arg(failed).arg(failed == 1 ? tr("item failed") : tr("items failed"));
            // Needed for the red font tag; as plain text the tag itself would be shown.
            itemFormat = Qt::RichText;
        } else if (action != QLatin1String("transfer.download") && !removalPlanned_) {
            // Later reports of the same ended task come through here again, and the flag keeps
            // them from starting more timers. The timer is bound to this label and lapses if the
            // label goes first.
            removalPlanned_ = true;
            QTimer::singleShot(transferLabelLifetimeMs, Qt::CoarseTimer, this, &QObject::deleteLater);
        }
    } else {
        const int state = center ? center->transferState(uuid_) : 0;
        // A removal is counted in items, the other actions in bytes.
        if (action == QLatin1String("transfer.remove"))
            info = tr("%1/%2").arg(processed).arg(map.value(QStringLiteral("transfer.count")).toInt());
        else
            info = tr("%1/%2").arg(processedSize, map.value(QStringLiteral("transfer.size")).toString());
        info += QLatin1Char(' ');
        // A named state takes precedence over the stall flag and the time left, which appear only
        // while the transfer simply runs.
        switch (state) {
        case TransferCenter::StatePausing:
            info += tr("Pausing");
            break;
        case TransferCenter::StatePaused:
            info += tr("Paused");
            break;
        case TransferCenter::StateRemoving:
            info += tr("Removing");
            break;
        case TransferCenter::StateResuming:
            info += tr("Resuming");
            break;
        default:
            if (map.value(QStringLiteral("transfer.stalled")).toBool())
                info += tr("Stalled");
            else
                info += tr("Time left") + QStringLiteral(": %1").arg(map.value(QStringLiteral("transfer.leftTime")).toString());
            break;
        }
        // Without a theme the item's own icon stays.
        if (state == TransferCenter::StatePaused) {
            if (ApplicationTheme* theme = ApplicationTheme::instance())
                icon = theme->icon(QStringLiteral("tovik::paused"));
        }
    }
    const QString errorState = failed >= 1 ? QStringLiteral("Error") : QString();
    // The property is there for style sheet rules. Clearing the brush makes progressIcon polish
    // the widget again, because the old colour belongs to the other state.
    if (property("state").toString() != errorState) {
        setProperty("state", errorState);
        // The ring takes its colours again after the restyle.
        progressBrush_ = QBrush(Qt::NoBrush);
    }
    // Drawn after the property has changed, since the ring's colours may depend on it.
    const QPixmap ring = progressIcon(icon, shownPercent);
    iconLabel_->setPixmap(ring);
    // A finished item without an icon gives a null pixmap, and the label then leaves no gap.
    iconLabel_->setHidden(ring.isNull());
    showTransferLabelText(infoLabel_, info, Qt::PlainText);
    showTransferLabelText(itemLabel_, itemText, itemFormat);
    setToolTip(TransferCenter::transferToolTip(map));
}

// Draws a disc, lays the progress over it as a pie, cuts out the middle to leave a ring and puts
// the icon in the hole. From 100 percent on there is no ring, and the icon takes the full size.
QPixmap TransferLabel::progressIcon(const QIcon& icon, int percent)
{
    QScreen* screen = nullptr;
    // The screen of the label's main window decides the scale; a label without one uses the
    // primary screen, and with no theme or screen the scale is 1.
    if (AbstractMainWindow* window = mainWindowOf(this))
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    ApplicationTheme* theme = ApplicationTheme::instance();
    const double scale = theme && screen ? theme->scaleFactor(screen) : 1.0;
    // The results are cut to whole pixels: a scale of 1.5 gives 36, 28 and 18, which makes the
    // ring 4 pixels wide and puts the icon 9 pixels in.
    const int size = int(24 * scale);
    const int hole = int(19 * scale);
    const int inner = int(12 * scale);
    if (percent >= 100)
        return icon.pixmap(size, size);
    // An unset brush means that the colours have not been read since the start or the last change
    // of the error state. The polish comes first, so that the palette reflects the style sheet for
    // the present state.
    if (baseBrush_.style() == Qt::NoBrush || progressBrush_.style() == Qt::NoBrush) {
        style()->unpolish(this);
        style()->polish(this);
        baseBrush_ = palette().windowText();
        if (progressBrush_.style() == Qt::NoBrush)
            progressBrush_ = palette().highlight();
    }
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, and the corners outside the disc are not painted later.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(baseBrush_);
    painter.drawEllipse(QRect(0, 0, size, size));
    painter.setBrush(progressBrush_);
    // Angles count in sixteenths of a degree, from three o'clock and counter-clockwise. The pie
    // therefore starts at the top and its negative span runs clockwise: 25 percent gives -1440, a
    // quarter turn.
    painter.drawPie(QRect(0, 0, size, size), 90 * 16, -percent * 360 * 16 / 100);
    // This mode keeps what is already drawn according to the alpha of the new shape, so a
    // transparent ellipse erases the middle.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.setBrush(QColor(Qt::transparent));
    const int ringInset = (size - hole) / 2;
    painter.drawEllipse(QRect(0, 0, size, size).adjusted(ringInset, ringInset, -ringInset, -ringInset));
    // Must be set back before the icon is drawn, or the icon would only mask the emptied middle
    // and stay invisible.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int iconInset = (size - inner) / 2;
    painter.drawPixmap(iconInset, iconInset, icon.pixmap(inner, inner));
    return pixmap;
}
