/*
 * Implements the behaviour common to the document views, built around a SharedConfig that a view
 * and its clones hold together. A setter writes a value there, and the change comes back through
 * sharedConfigChanged to handlePropertyChange, which updates the tab, the file path or the saved
 * state. A view starts pending: its url is stored first, then one of the two load calls runs
 * initialize and starts the loading, and the waiting "History" property is applied once "Loaded"
 * turns true. Work put off to a later event-loop turn is tied to the widget, so it is dropped if
 * the widget goes first.
 */
#include "kit/KitView.h"

#include "app/CGlobalConfig.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitMenuBuilder.h"
#include "kit/KitWindow.h"
#include "widgets/MessageBar.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

QString viewText(const char* text)
{
    return QCoreApplication::translate("KitView", text);
}

QString toolTipRow(const QString& label, const QString& value)
{
    // The two-argument arg fills both places in one pass, so a title that itself contains "%2" is
    // left as it stands.
    return QStringLiteral("<tr><td align=right>%1: </td><td><b>%2</b></td></tr>")
        .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

// The bars whose messages pile up rather than replace each other.
bool collectsMessages(const QString& id)
{
    return id == QLatin1String("FileErrorMessage") || id == QLatin1String("SessionErrorMessage") ||
           id == QLatin1String("SessionNotificationMessage");
}

} // namespace

KitView::KitView() = default;

KitView::~KitView()
{
    // Clones may keep the configuration alive after this view, and a later change would then be
    // reported to a destroyed handler.
    if (config_)
        config_->removeHandler(this);
}

void KitView::sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue)
{
    handlePropertyChange(name, oldValue, newValue);
}

QWidget* KitView::widget() const
{
    // A cast across to the QWidget side of the complete object, which a static_cast cannot do. It
    // gives null while KitView's own constructor or destructor runs, because the widget side is
    // not reachable then; hence the null checks in the callers.
    return dynamic_cast<QWidget*>(const_cast<KitView*>(this));
}

KitGroup* KitView::kitGroup() const
{
    return findKitGroup(widget());
}

KitWindow* KitView::kitWindow() const
{
    return findKitWindow(widget());
}

QString KitView::kind() const
{
    QWidget* w = widget();
    QString name = w ? w->objectName() : QString();
    return name.remove(QStringLiteral("View"));
}

bool KitView::isBlank() const
{
    return !hasUrl();
}

QString KitView::toolTip() const
{
    QWidget* w = widget();
    // The widget's own tool tip goes into the table as it stands, unescaped, so it is expected to
    // consist of table rows like those toolTipRow makes.
    QString rows = w ? w->toolTip() : QString();
    if (KitGroup* group = kitGroup()) {
        rows += toolTipRow(viewText("Tab Group"), group->name());
        // Shown counting from 1, so the first tab, index 0, reads as 1.
        rows += toolTipRow(viewText("Tab Index"), QString::number(tabIndex() + 1));
    }
    QString tip = QStringLiteral("<table>") + toolTipRow(viewText("Tab Title"), tabText()) + rows +
                  QStringLiteral("</table>");

    const int ratio = CGlobalConfig::setting("tabbar.thumbnailRatio").toInt();
    if (ratio <= 0 || !w)
        return tip;
    // The setting is a percentage of the screen's width, held between 1 and 100. With 25 on a
    // screen 1920 wide the thumbnail is 480 wide; a view only 300 wide gives 300, so the picture
    // is not enlarged.
    const double factor = std::max(0.01, std::min(1.0, ratio / 100.0));
    QScreen* screen = w->screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : w->width();
    const int width = std::min(int(factor * screenWidth), w->width());
    if (width <= 0)
        return tip;
    const QPixmap picture = w->grab().scaledToWidth(width, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    tip += QStringLiteral("<div align='center'><img src='data:image/png;base64, %0'></div>")
               .arg(QString::fromLatin1(png.toBase64()));
    return tip;
}

void KitView::loadIfPending()
{
    if (!pending_ || !hasUrl())
        return;
    // Cleared before initialize, so that a call arriving from within it returns at the guard and
    // the set-up runs once.
    pending_ = false;
    initialize();
    QWidget* w = widget();
    KitView* source = nullptr;
    KitWindow* window = kitWindow();
    if (documentSharing_ && window && w) {
        for (KitView* view : window->viewsByPath(kind(), w->windowFilePath())) {
            // A view still pending has not been through initialize, so it cannot serve as the
            // source.
            if (view != this && !view->isPending()) {
                source = view;
                break;
            }
        }
    }
    if (!w)
        return;
    // Loading starts after the caller has returned, never for a view gone by then.
    QPointer<QWidget> sourceWidget = source ? source->widget() : nullptr;
    QTimer::singleShot(0, w, [this, source, sourceWidget] {
        // source is a bare pointer and does not tell when its view is deleted; the QPointer does.
        // If the source has gone by this turn, the view loads its own url instead.
        if (source && sourceWidget)
            shareFrom(source);
        else
            load(url());
    });
}

void KitView::loadUrlIfPending()
{
    if (!pending_ || !hasUrl())
        return;
    pending_ = false;
    initialize();
    load(url());
}

bool KitView::canClose(bool force)
{
    // A pending view has loaded nothing that could be lost, so it closes without a question.
    return pending_ || force || confirmClose();
}

QByteArray KitView::history() const
{
    if (pending_) {
        QWidget* w = widget();
        return w ? w->property("History").toByteArray() : QByteArray();
    }
    return saveState();
}

bool KitView::restoreHistory(const QByteArray& history, bool force)
{
    // Answers true without applying or storing the argument. The "History" property stays as it is
    // and is restored by handlePropertyChange after loading.
    if (pending_)
        return true;
    // Dropped so that a later "Loaded" change does not put an older state back over this one.
    if (QWidget* w = widget())
        w->setProperty("History", QVariant());
    return restoreState(history, force);
}

QString KitView::url() const
{
    return configValue("Url").toString();
}

// Stored as given: a file's name may begin or end with a blank, and the url
// of a file named "notes " trimmed would be another file.
void KitView::setUrl(const QString& url)
{
    setConfigValue("Url", url);
}

bool KitView::hasUrl() const
{
    return configValue("Url").isValid();
}

QString KitView::state() const
{
    return configValue("State").toString();
}

void KitView::setState(const QString& state)
{
    stateText_ = state;
    QWidget* w = widget();
    // With no widget to own a timer, the value is written at once.
    if (!w) {
        setConfigValue("State", state);
        return;
    }
    if (!stateTimer_) {
        // One timer, owned by the widget, serves all calls; starting it again while it waits still
        // gives one timeout. Until then state() returns the earlier value: after "A" and "B" set
        // in one turn, handlers hear only of "B".
        stateTimer_ = new QTimer(w);
        stateTimer_->setSingleShot(true);
        stateTimer_->setInterval(0);
        QObject::connect(stateTimer_, &QTimer::timeout, w, [this] { publishState(); });
    }
    stateTimer_->start();
}

void KitView::publishState()
{
    setConfigValue("State", stateText_);
}

bool KitView::isLoaded() const
{
    return configValue("Loaded").toBool();
}

void KitView::setLoaded(bool loaded)
{
    setConfigValue("Loaded", loaded);
    QWidget* w = widget();
    if (loaded && w) {
        // After the "Loaded" handlers, so that ready finds the history applied.
        QTimer::singleShot(0, w, [this] { emitReady(); });
    }
}

QVariant KitView::configValue(const char* name) const
{
    // Without a configuration each value reads as invalid and writes are dropped, so hasUrl is
    // false and the load calls do nothing.
    return config_ ? config_->value(name) : QVariant();
}

void KitView::setConfigValue(const char* name, const QVariant& value, bool notify)
{
    if (config_)
        config_->setValue(name, value, notify);
}

void KitView::setSharedConfig(SharedConfig* config)
{
    if (config_ && config_.get() != config)
        config_->removeHandler(this);
    // Takes sole ownership of the raw pointer, so no other shared_ptr may own it already; clones
    // join through shareConfig, which copies the shared_ptr.
    config_.reset(config);
    // Set without notifying: this is the starting value, not a change for the tab to show.
    if (config_)
        config_->setValue("State", QStringLiteral("Normal"), false);
}

void KitView::shareConfig(const std::shared_ptr<SharedConfig>& config)
{
    // Leaving comes before joining: the other way round, sharing the configuration the view
    // already has would end with it detached. A null argument just detaches the view.
    if (config_)
        config_->removeHandler(this);
    if (config)
        config->addHandler(this);
    config_ = config;
}

bool KitView::isConfigShared() const
{
    // Counts handlers of any type, whereas configViews lists just those that are KitViews.
    return config_ && config_->handlers().size() > 1;
}

QList<KitView*> KitView::configViews() const
{
    QList<KitView*> views;
    if (!config_)
        return views;
    for (SharedConfigHandler* handler : config_->handlers()) {
        if (auto* view = dynamic_cast<KitView*>(handler))
            views.append(view);
    }
    return views;
}

void KitView::handlePropertyChange(const char* name, const QVariant& oldValue, const QVariant& newValue)
{
    Q_UNUSED(oldValue);
    // Wrapped so that == compares the characters; comparing two char pointers would compare
    // addresses.
    const QByteArray key(name);
    if (key == "State") {
        KitGroup* group = kitGroup();
        if (!group)
            return;
        group->setTabState(tabIndex(), newValue.toString());
        refreshGroupLater();
    } else if (key == "Url") {
        updateWindowFilePath();
        KitGroup* group = kitGroup();
        if (group && tabIndex() >= 0)
            group->refreshTab(this);
    } else if (key == "Loaded") {
        QWidget* w = widget();
        if (newValue.toBool() && w) {
            const QByteArray history = w->property("History").toByteArray();
            // A view still pending keeps its history for its own load. Otherwise the property is
            // cleared before the restore, so a reload that sets "Loaded" again hands over an empty
            // state, which restoreState ignores.
            if (!pending_) {
                w->setProperty("History", QVariant());
                restoreState(history, false);
            }
        }
        refreshGroupLater();
    }
}

void KitView::refreshGroupLater()
{
    QWidget* w = widget();
    if (!w)
        return;
    QTimer::singleShot(0, w, [this] {
        // Looked up when the timer fires, not when it is set, because the view may have moved to
        // another group or left its group in between.
        if (KitGroup* group = kitGroup())
            group->updateAddressBar(nullptr, false);
    });
}

int KitView::tabIndex() const
{
    KitGroup* group = kitGroup();
    return group ? group->indexOfView(this) : -1;
}

bool KitView::activate()
{
    KitGroup* group = kitGroup();
    return group && group->setCurrentView(this);
}

bool KitView::closeView(bool force)
{
    // Inside a group the group handles the whole close, force included; the steps below are for a
    // view that has a window but no group.
    if (KitGroup* group = kitGroup())
        return group->closeView(this, force);
    if (!pending_ && !force && !confirmClose())
        return false;
    KitWindow* window = kitWindow();
    QWidget* w = widget();
    if (!window || !w)
        return false;
    // Made while the view still exists and used for all three signals. viewClosing goes out before
    // the outcome is known, so after a refused close it is not followed by the other two.
    const QVariant view = kitViewToVariant(this);
    Q_EMIT window->viewClosing(view);
    // A widget that refuses to close stays: nothing is announced as gone.
    if (!w->close())
        return false;
    Q_EMIT window->viewRemoved(view, QVariant());
    Q_EMIT window->viewClosed(view);
    return true;
}

void KitView::closeMessageBar(const QString& id)
{
    // Goes through the clones as well, since showMessageBars raises a message on each of them.
    for (KitView* view : configViews()) {
        QWidget* w = view->widget();
        if (!w)
            continue;
        for (MessageBar* bar : w->findChildren<MessageBar*>()) {
            if (bar->id() == id)
                bar->close();
        }
    }
}

QString KitView::groupName() const
{
    KitGroup* group = kitGroup();
    return group ? group->name() : QString();
}

void KitView::setTabIcon(const QIcon& icon)
{
    if (KitGroup* group = kitGroup())
        group->setTabIcon(tabIndex(), icon);
}

void KitView::setTabText(const QString& text)
{
    KitGroup* group = kitGroup();
    if (group && tabText() != text)
        group->tabGroup()->tabBar()->setTabTitle(tabIndex(), text);
}

QIcon KitView::tabIcon() const
{
    KitGroup* group = kitGroup();
    return group ? group->tabIcon(tabIndex()) : QIcon();
}

QString KitView::tabText() const
{
    KitGroup* group = kitGroup();
    return group ? group->tabTitle(tabIndex()) : QString();
}

QList<MessageBar*> KitView::showMessageBars(const QVariantMap& message)
{
    QList<MessageBar*> result;
    const QString id = message.value(QStringLiteral("id")).toString();
    for (KitView* view : configViews()) {
        QWidget* w = view->widget();
        // Decided per view: if one clone already shows a bar with this id and another does not,
        // the first has its bar updated and the second gets a new one, and both bars are returned.
        bool matched = false;
        if (w) {
            for (MessageBar* bar : w->findChildren<MessageBar*>()) {
                if (bar->id() != id)
                    continue;
                matched = true;
                if (collectsMessages(id))
                    bar->addOptions(message);
                else
                    bar->setOptions(message);
                // findChildren searches at all depths, so a bar below nested widgets could be met
                // twice; it is listed once.
                if (!result.contains(bar))
                    result.append(bar);
            }
        }
        if (!matched) {
            if (MessageBar* bar = view->createMessageBar(message))
                result.append(bar);
        }
    }
    return result;
}

QString KitView::contextMenuName(const QContextMenuEvent* event)
{
    // Other modifier bits, such as the keypad's, are masked out so they cannot spoil the
    // comparisons. Ctrl alone gives "View Ctrl Popup"; Ctrl with Shift equals none of the single
    // values and gives "View Popup", as no key does.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString word;
    if (held == Qt::ShiftModifier)
        word = QStringLiteral("Shift ");
    else if (held == Qt::ControlModifier)
        word = QStringLiteral("Ctrl ");
    else if (held == Qt::AltModifier)
        word = QStringLiteral("Alt ");
    else if (held == Qt::MetaModifier)
        word = QStringLiteral("Meta ");
    return QStringLiteral("View ") + word + QStringLiteral("Popup");
}

void KitView::execContextMenu(const QString& name, const QPoint& globalPos)
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    QWidget* parent = kitGroup();
    if (!parent)
        parent = widget();
    KitMenuBuilder::execMenu(KitMenuBuilder::createMenu(window->kitConfig(), name.toUtf8(), parent), globalPos);
}

KitView* kitViewOf(const QObject* object)
{
    // Begins with the object itself, so a view passed in is its own answer. The cast has to be
    // dynamic_cast because KitView is not a QObject and qobject_cast cannot find it.
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* view = dynamic_cast<KitView*>(o))
            return view;
    }
    return nullptr;
}
