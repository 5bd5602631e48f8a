// How a terminal tab presents itself: its title, window file path and icon,
// tool tip, property pop-up, synchronized-input bar and context menus.
#include "terminal/view/TerminalView.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalViewStore.h"
#include "transport/SyncInputCenter.h"
#include "widgets/MessageBar.h"
#include "widgets/PopupWidget.h"

#include <json/value.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolButton>
#include <QUuid>

using TerminalViewStore::isUuid;
using TerminalViewStore::store;

namespace {

// The running number of tabs without a url, shared by all terminal tabs.
int nextUntitledNumber()
{
    // Starts at 1 and only grows, so a number is not given out again after its tab has closed.
    static int next = 1;
    return next++;
}

QString toolTipRow(const QString& label, const QString& value)
{
    // Session names and urls can hold characters such as < or &, which would otherwise be read as
    // markup. Passing both values to one arg() call also keeps a "%2" inside the label from being
    // replaced by the value.
    return QStringLiteral("<tr><td align=right>%1: </td><td><b>%2</b></td></tr>")
        .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

} // namespace

// Works on a copy, so the caller's object does not depend on the store's entry. A uuid is looked
// up in the store; other text is parsed into a session. False comes back for an empty url, a
// missing store, an unknown uuid or a url that gives no session.
bool TerminalView::sessionObject(Json::Value* session) const
{
    CTerminalConfig* sessions = store();
    const QString current = KitView::url();
    if (!sessions || current.isEmpty())
        return false;
    if (isUuid(current)) {
        const Json::Value* stored = sessions->findSession(current);
        if (stored)
            *session = *stored;
        return stored != nullptr;
    }
    *session = sessions->sessionFromUrl(current, false);
    return session->isObject();
}

QString TerminalView::displayUrl() const
{
    const QString current = KitView::url();
    if (isUuid(current) && store())
        return store()->sessionUrl(sessionUuid(), false);
    return current;
}

// With a session uuid set, the widget's own tab title wins. Before that the title comes from the
// url: a typed one is first turned into the uuid of the session made from it, then the store gives
// that uuid's display name. An empty name ends as "Untitled".
QString TerminalView::title() const
{
    if (!sessionUuid().isEmpty())
        return tabTitle();
    QString text = KitView::url();
    CTerminalConfig* sessions = store();
    if (!text.isEmpty() && !isUuid(text) && sessions) {
        const Json::Value made = sessions->sessionFromUrl(text, false);
        if (made.isObject())
            text = SessionFields::text(made, "session.uuid");
    }
    QString name = sessions ? sessions->sessionDisplayNameForUuid(text) : text;
    return name.isEmpty() ? tr("Untitled") : name;
}

void TerminalView::updateWindowFilePath()
{
    const QString current = KitView::url();
    QString name;
    if (current.isEmpty()) {
        // The name is kept in a dynamic property, so the running number is drawn once per tab. The
        // first call may give "Untitled-3", and later calls return the same instead of using up 4
        // and 5.
        name = property("Untitled").toString();
        if (name.isEmpty()) {
            name = QStringLiteral("%1-%2").arg(tr("Untitled")).arg(nextUntitledNumber());
            setProperty("Untitled", name);
        }
    }
    Json::Value session;
    // Without a session the icon name is empty, and the theme is still asked for an icon.
    const QString icon = sessionObject(&session) ? SessionFields::text(session, "session.icon") : QString();
    setWindowFilePath(current.isEmpty() ? name : current);
    setWindowIcon(ApplicationTheme::instance()->icon(icon));
}

// Takes the kit view's tool tip and puts the session's rows into its table. Without a session the
// kit's text is returned unchanged.
QString TerminalView::toolTip() const
{
    const QString tip = KitView::toolTip();
    Json::Value session;
    if (!sessionObject(&session))
        return tip;
    QString target = readMaskedSessionTarget(session);
    const QString protocol = SessionFields::text(session, "session.protocol");
    // The port is shown just for these two protocols, whatever the case of their names: target
    // "box" with port 22 becomes "box:22".
    if (protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0
        || protocol.compare(QLatin1String("Telnet"), Qt::CaseInsensitive) == 0)
        target += QLatin1Char(':') + SessionFields::text(session, "session.port");
    QString channel = SyncInputCenter::syncChannelName(SyncInputCenter::instance()->channelOf(const_cast<TerminalView*>(this)));
    if (channel.isEmpty())
        channel = tr("None");
    const QString rows =
        toolTipRow(tr("Session"), displayUrl()) + toolTipRow(tr("Target"), target) + toolTipRow(tr("Sync channel"), channel);
    QString result = tip;
    // "<table>" has 7 characters, so at + 7 is the spot right after the tag and the new rows come
    // first in the existing table. If the tag is not found, indexOf() gives -1 and the rows go to
    // the very front.
    const int at = result.indexOf(QLatin1String("<table>"));
    result.insert(at < 0 ? 0 : at + 7, rows);
    return result;
}

// ---- Property pop-up

void TerminalView::addPropertyRow(QGridLayout* grid, int& row, const QString& label, const QString& value, bool copyable)
{
    auto* name = new QLabel(label);
    name->setEnabled(false);
    grid->addWidget(name, row, 0, Qt::AlignRight);
    auto* text = new QLabel(value);
    // Keeps the label from guessing that a value is rich text and rendering it instead of showing
    // it literally.
    text->setTextFormat(Qt::PlainText);
    grid->addWidget(text, row, 1, Qt::AlignLeft);
    if (copyable) {
        auto* copy = new QToolButton();
        copy->setAutoRaise(true);
        copy->setIcon(ApplicationTheme::instance()->icon(QStringLiteral("tovik::copy")));
        copy->setText(tr("&Copy"));
        copy->setToolTip(tr("Copy"));
        // The button carries its own copy of the value, so the click handler needs nothing but the
        // button, which is also the connection's context.
        copy->setProperty("data", value);
        connect(copy, &QToolButton::clicked, copy, [copy] {
            QApplication::clipboard()->setText(copy->property("data").toString());
            // Closes the pop-up after copying by climbing to the nearest PopupWidget. It is
            // deleted later, not at once, because the clicked button sits inside it and is still
            // delivering its signal. Outside a pop-up the loop ends without effect.
            for (QWidget* up = copy->parentWidget(); up; up = up->parentWidget()) {
                if (auto* popup = qobject_cast<PopupWidget*>(up)) {
                    popup->deleteLater();
                    break;
                }
            }
        });
        grid->addWidget(copy, row, 2, Qt::AlignLeft);
    }
    ++row;
}

// Returns a widget without a parent, which the caller has to take over. The values are read once
// while it is built, so the elapsed time does not run on while the pop-up is open.
QWidget* TerminalView::createPropertyWidget()
{
    auto* widget = new QWidget();
    auto* grid = new QGridLayout(widget);
    int row = 0;
    QString shownUrl = KitView::url();
    if (isUuid(shownUrl) && store())
        shownUrl = store()->sessionUrl(shownUrl, true);
    addPropertyRow(grid, row, QStringLiteral("Url:"), shownUrl, true);
    // A base time of -1 means that no connect time is known; both time rows then read "unknown".
    const qlonglong base = localBaseTime();
    const QString unknown = tr("unknown");
    addPropertyRow(grid, row, QStringLiteral("Connect Time:"),
        base == -1 ? unknown : QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(base), QLocale::LongFormat),
        true);
    QString elapsed = unknown;
    if (base != -1) {
        const qlonglong seconds = (QDateTime::currentMSecsSinceEpoch() - base) / 1000;
        // Hours are neither padded nor wrapped at a day, minutes and seconds have two digits:
        // 3,725,000 ms are 3725 s, shown as 1:02:05, and 90,000 s are shown as 25:00:00.
        elapsed = QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600)
                      .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
                      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    addPropertyRow(grid, row, QStringLiteral("Elapsed Time:"), elapsed, true);
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Spans all three columns and counts as a row of its own, hence the step in the row number.
    grid->addWidget(line, row++, 0, 1, 3);
    addPropertyRow(grid, row, QStringLiteral("Buffer Lines:"), QString::number(lineCount()), false);
    addPropertyRow(grid, row, QStringLiteral("Buffer Characters:"), QLocale().toString(length()) + QStringLiteral(" Bytes"),
        false);
    return widget;
}

// ---- The synchronized-input channel bar

void TerminalView::showSyncChannelBar(QObject* view, int channel)
{
    // The centre announces each joining view to all tabs, so others are skipped. Channel 0 arrives
    // from the timer in initialize() when the tab is in no channel.
    if (view != this || channel == 0)
        return;
    QVariantMap message;
    // The fixed id is how onSyncViewPaused() and onSyncViewLeaved() find this bar again.
    message.insert(QStringLiteral("id"), QStringLiteral("SyncChannelMessage"));
    message.insert(QStringLiteral("icon"),
        ApplicationTheme::instance()->icon(SyncInputCenter::syncChannelIconName(channel)));
    message.insert(QStringLiteral("text"),
        tr("Synchronizing input in channel %1").arg(SyncInputCenter::syncChannelName(channel)));
    message.insert(QStringLiteral("userButtons"), QStringList{tr("&Pause"), tr("&Leave Channel"), tr("&Close Channel")});
    for (MessageBar* bar : showMessageBars(message)) {
        if (QAbstractButton* pause = bar->findButton(tr("&Pause")))
            pause->setObjectName(QStringLiteral("PauseButton"));
        // The handler below captures the channel number. If a bar comes back that was wired
        // before, its old handler has to go first, or a click would act twice and once with the
        // former channel.
        disconnect(bar, nullptr, this, nullptr);
        connect(bar, &MessageBar::clicked, this,
            [this, channel](Tovik::StandardButton, const QString& text) { onSyncBarClicked(text, channel); });
    }
}

// The bar reports a click by the button's text, so the texts here must be the same translated
// strings as in showSyncChannelBar() and onSyncViewPaused(). Pausing and leaving concern this
// view; closing names only the channel.
void TerminalView::onSyncBarClicked(const QString& text, int channel)
{
    SyncInputCenter* center = SyncInputCenter::instance();
    if (text == tr("&Pause"))
        center->setPaused(this, true);
    else if (text == tr("&Resume"))
        center->setPaused(this, false);
    else if (text == tr("&Leave Channel"))
        center->leave(this);
    else if (text == tr("&Close Channel"))
        center->leaveChannel(channel);
}

// Driven by the centre's signal and not by the click, so the button also follows a pause set from
// elsewhere.
void TerminalView::onSyncViewPaused(QObject* view, bool paused)
{
    if (view != this)
        return;
    MessageBar* bar = messageBar(QStringLiteral("SyncChannelMessage"));
    // Searches for the text the button has before the change: on pausing it still reads "Pause"
    // and is turned into "Resume". If it already shows the new text, or there is no bar, nothing
    // is found and nothing happens.
    QAbstractButton* button = bar ? bar->findButton(paused ? tr("&Pause") : tr("&Resume")) : nullptr;
    if (!button)
        return;
    button->setText(paused ? tr("&Resume") : tr("&Pause"));
    button->setProperty("state", paused ? QVariant(QStringLiteral("Paused")) : QVariant());
    // A style sheet rule that depends on a dynamic property is not applied again when the property
    // changes; taking the style off and on makes the new "state" visible.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void TerminalView::onSyncViewLeaved(QObject* view)
{
    if (view == this)
        KitView::closeMessageBar(QStringLiteral("SyncChannelMessage"));
}

// ---- Context menus

void TerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    if (loginPane())
        return;
    if (marginFromPoint(event->pos()) != Tovik::MarginUnknown) {
        execContextMenu(QStringLiteral("View Margin Popup"), event->globalPos());
        return;
    }
    const QString action = CGlobalConfig::setting("terminal.rightClickAction").toString();
    // A menu asked for by keyboard opens under any setting. A right click opens it only if the
    // setting is "ShowMenu" and the host program is not tracking the mouse, since such a program
    // expects the click for itself.
    if (event->reason() != QContextMenuEvent::Mouse || (action == QLatin1String("ShowMenu") && !isMouseTracking()))
        execContextMenu(contextMenuName(event), event->globalPos());
}
