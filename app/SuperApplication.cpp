/*
 * Runs the application object from start-up to quit: it prepares the libraries, takes hold of the
 * profile, opens or restores the main windows, and saves settings and reopen history at the end.
 * setup() makes the signal connections that initialize() and later option changes build on. Input
 * passes through notify() and then the application-wide event filter, which notes the time of
 * input for the lock screen and routes keys, clicks and wheel turns. Option changes travel from
 * setOption() through optionChanged to a table of handlers. The list of open windows and the
 * records of closed ones are shared by most window methods.
 */
#include "app/SuperApplication.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/AtomicSave.h"
#include "app/CGlobalConfig.h"
#include "app/FileWatcher.h"
#include "app/KeySequenceEncoder.h"
#include "app/KitKind.h"
#include "app/MessagePrompt.h"
#include "app/PlacedWindowKeeper.h"
#include "app/SearchEngines.h"
#include "app/SuperTranslator.h"
#include "app/ThemeChangeEvent.h"

#include <libssh/libssh.h>
#include <spdlog/spdlog.h>

#include <QAbstractScrollArea>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMinute = 60000;

// Minutes in milliseconds; a timeout too long to count in milliseconds is as
// good as never, and one too negative is still off.
int64_t minutesToMilliseconds(qlonglong minutes)
{
    // Dividing the limit first keeps the multiplication from overflowing: 153722867280912 minutes
    // still fit, one more gives the largest value instead.
    if (minutes > std::numeric_limits<int64_t>::max() / kMinute)
        return std::numeric_limits<int64_t>::max();
    if (minutes < std::numeric_limits<int64_t>::min() / kMinute)
        return std::numeric_limits<int64_t>::min();
    return int64_t(minutes) * kMinute;
}

// Turns a setting of whatever type into a timeout in milliseconds: 15 gives 900000, while 0, a NaN
// or text that is no number gives 0, which means off.
int64_t minutesToTimeout(const QVariant& minutes)
{
    // A number from the settings file may be a double beyond what a 64-bit
    // integer holds, which converting would not survive.
    qlonglong whole = 0;
    if (minutes.userType() == QMetaType::Double || minutes.userType() == QMetaType::Float) {
        const double value = minutes.toDouble();
        // The bound lies a little below 2^63, about 9.223e18, so whatever passes both comparisons
        // fits a 64-bit integer. A NaN fails both and is caught by the last test.
        if (value >= 9.2e18)
            whole = std::numeric_limits<qlonglong>::max();
        else if (value <= -9.2e18)
            whole = std::numeric_limits<qlonglong>::min();
        else if (!std::isnan(value))
            whole = minutes.toLongLong();
    } else {
        whole = minutes.toLongLong();
    }
    // A positive timeout locks after one minute at the soonest.
    const int64_t timeout = minutesToMilliseconds(whole);
    return (timeout > 0 && timeout < kMinute) ? kMinute : timeout;
}

} // namespace

SuperApplication::SuperApplication(int& argc, char** argv, StartUp startUp)
    : QApplication(argc, argv)
    , startUpPending_(startUp == StartUp::Deferred)
{
    // The same object sees the native events here and the Qt key events in notify(), so it has to
    // be in place before the first key arrives.
    installNativeEventFilter(&keyText_);
    if (startUp == StartUp::Deferred) {
        // A zero timer fires in the first turn of the event loop. By then exec() is running, which
        // exit() needs: called earlier, it would have no effect.
        QTimer::singleShot(0, this, [this] {
            if (!initialize())
                QCoreApplication::exit(1);
        });
    }
}

SuperApplication::~SuperApplication()
{
    // The counterpart of ssh_init() in setup().
    ssh_finalize();
    // Stops the logging library's flusher and writes what its worker still queues.
    spdlog::shutdown();
}

void SuperApplication::setup(QStyle* style)
{
    setOrganizationName("Ardvane");
    setApplicationName("Ardvane");
    setApplicationVersion("2.2.0");
    setEffectEnabled(Qt::UI_AnimateTooltip, false);
    setEffectEnabled(Qt::UI_FadeTooltip, false);
    // A null style keeps the one Qt picked, and the "Style" property then stays unset.
    if (style) {
        setStyle(style);
        setProperty("Style", "fusion");
    }
    setWindowIcon(QIcon(":Resource/images/application.ico"));
    ssh_init();
    // Connected before initialize() runs, so even a quit during a pending start-up reaches
    // onAboutToQuit(), which decides whether saving is allowed.
    connect(this, &QCoreApplication::aboutToQuit, this, &SuperApplication::onAboutToQuit);
    connect(this, &SuperApplication::optionChanged, this, &SuperApplication::onOptionChanged);
}

bool SuperApplication::initialize()
{
    if (!globalConfig())
        CGlobalConfig::createAtStartUp();
    // Stays set when the profile cannot be held, and that is what keeps onAboutToQuit() from
    // writing. From the moment it is cleared, a quit saves the history and the settings.
    startUpPending_ = !holdProfile();
    if (startUpPending_)
        return false;
    // Only created here; its thread starts when fileWatcher() is first asked for it.
    fileWatcher_ = new FileWatcher(this);
    setTheme(globalConfig()->value("application.themeGui").toString());
    // Start-up counts as input, so the idle time of the lock screen is measured from here until
    // the user does something.
    lastInputTime_ = now();
    setLockScreenTimeoutMinutes(globalConfig()->value("application.lockScreenTimeout"));

    // The translator and the layout direction come before the first window, so that windows are
    // built with translated texts and the right direction from the start.
    translator_ = new SuperTranslator(this);
    installTranslator(translator_);
    const Qt::LayoutDirection direction = translator_->layoutDirection();
    if (direction != Qt::LayoutDirectionAuto && direction != layoutDirection())
        setLayoutDirection(direction);

    if (!readReopenHistory())
        openWindow();
    // Said once a window is up, and without waiting for an answer.
    for (const QString& told :
         {globalConfig()->takeProfileNameMessage(), globalConfig()->takeSettingsDamageMessage()}) {
        if (!told.isEmpty())
            MessagePrompt::notify(windows_.isEmpty() ? nullptr : windows_.first(), QString(), told);
    }
    // Installed after the windows are built, so nothing sent during their construction passes
    // through the filter.
    installEventFilter(this);
    Q_EMIT profileHeld();
    return true;
}

void SuperApplication::setLockScreenTimeoutMinutes(const QVariant& minutes)
{
    lockScreenTimeout_ = minutesToTimeout(minutes);
}

// The argument is in minutes although the field holds milliseconds: 5 is stored as 300000. Zero
// and negative values pass unclamped and keep the lock off.
void SuperApplication::setLockScreenTimeout(qlonglong timeout)
{
    lockScreenTimeout_ = minutesToMilliseconds(timeout);
    if (lockScreenTimeout_ > 0)
        clampLockScreenTimeout();
}

// For positive timeouts only: a 0, which means off, would come out as one minute.
void SuperApplication::clampLockScreenTimeout()
{
    if (lockScreenTimeout_ < 60000)
        lockScreenTimeout_ = 60000;
}

// The comparison is strict: with a timeout of 60000 and the last input at 1000, the lock is not
// yet due at 61000 but is at 61001.
bool SuperApplication::isLockScreenDue(int64_t now) const
{
    return lockScreenTimeout_ > 0 && now - lastInputTime_ > lockScreenTimeout_;
}

// A clock put in place of the system's must count milliseconds too, since differences between its
// values are compared with the timeout.
int64_t SuperApplication::now() const
{
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

// Counted while no timeout is set too: a timeout turned on later runs from
// the last input (the click that turned it on), not from start-up.
void SuperApplication::recordInput()
{
    lastInputTime_ = now();
}

void SuperApplication::hideCursor()
{
    // Override cursors form a stack. Pushing only once, however often this is called, lets a
    // single restore bring the old cursor back.
    if (cursorHidden_)
        return;
    setOverrideCursor(Qt::BlankCursor);
    cursorHidden_ = true;
}

void SuperApplication::showCursor()
{
    restoreOverrideCursor();
    cursorHidden_ = false;
}

bool SuperApplication::notify(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Done before the base class passes the event on, so event filters and the receiver alike
        // see the mended key event.
        keyText_.mend(static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return QApplication::notify(receiver, event);
}

bool SuperApplication::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // As a filter on the application this runs for events of objects throughout the GUI thread, so
    // types of no interest leave first.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::StatusTip:
        break;
    default:
        return QApplication::eventFilter(watched, event);
    }

    // The mouse brings a hidden cursor back, whether by a move or a button; typing leaves it
    // hidden.
    if (cursorHidden_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                          || type == QEvent::MouseMove)) {
        restoreOverrideCursor();
        cursorHidden_ = false;
    }

    // Receivers need not be widgets: Qt hands a key or click to the native window object first and
    // to the widget after that. Requiring a widget below keeps the same press from being routed
    // twice.
    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::ShortcutOverride:
        if (!widget)
            break;
        recordInput();
        // The kit's answer is final: true stops the event before the widget gets it, false lets it
        // through, and the base class is not asked.
        if (QObject* kit = inputRouter_.kitFor(widget))
            return kit->eventFilter(watched, event);
        break;
    case QEvent::MouseMove:
        recordInput();
        break;
    case QEvent::Wheel:
        if (widget && redirectWheel(widget, event))
            return true;
        break;
    case QEvent::StatusTip:
        // Status tips are never shown.
        event->accept();
        return true;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
}

// Passes a wheel event on to a scroll bar of the list view the router names. Returns false when
// there is no such list, and the event then takes its normal way.
bool SuperApplication::redirectWheel(QWidget* widget, QEvent* event)
{
    QListView* target = InputRouter::wheelTarget(widget, windows_);
    if (!target)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = target->horizontalScrollBar();
    // The horizontal bar is used only when it shows and the wheel moved sideways. A delta of (0,
    // 120) scrolls vertically even if both bars are visible.
    if (!bar || !bar->isVisible() || wheel->angleDelta().x() == 0)
        bar = target->verticalScrollBar();
    // The scroll bar's own wheel event must not come back through this filter.
    removeEventFilter(this);
    if (bar)
        sendEvent(bar, event);
    // sendEvent() returns after delivery, so the filter was off for that one event only. Leaving
    // this out would end input routing and idle tracking for good.
    installEventFilter(this);
    // Accepted whatever the bar did with it, so the turn does not also scroll a parent of the
    // widget.
    event->accept();
    return true;
}

void SuperApplication::copy(const QString& text, QClipboard::Mode mode)
{
    if (QClipboard* board = clipboard())
        board->setText(text, mode);
}

void SuperApplication::openShellDirectory(const QString& directory, const QString& fileName)
{
    QString path = QDir::toNativeSeparators(directory);
    if (!path.endsWith(QDir::separator()))
        path.append(QDir::separator());
    bool select = false;
    // A name that no longer exists is dropped and the directory itself is opened: "/srv" with
    // "x.log" gives "/srv/x.log" if that is there, otherwise "/srv/".
    if (!fileName.isEmpty() && QFileInfo::exists(path + fileName)) {
        path.append(fileName);
        select = true;
    }
    openShellDirectory(path, select);
}

void SuperApplication::openShellDirectory(const QString& path, bool select)
{
    // The desktop's file manager has no common way to highlight an item, so a
    // selected item opens the folder that holds it. Only a folder is handed to
    // the desktop: its handler would run a file (a launcher, a script), and a
    // file URL is no command line, so no path can run anything either.
    const QFileInfo item(QDir::fromNativeSeparators(path));
    // For a directory "/srv/logs", select opens "/srv" and no select opens "/srv/logs". A file or
    // a missing item leads to its parent in both cases, and the next check drops a parent that
    // does not exist.
    const QString folder = select || !item.isDir() ? item.absolutePath() : item.absoluteFilePath();
    if (!QFileInfo(folder).isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void SuperApplication::playSound(const QString& sound)
{
    if (sound.isEmpty())
        return;
    // The system beep serves for the name "beep" in any letter case, and for other names as long
    // as no player is set.
    if (sound.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0 || !soundPlayer_) {
        beep();
        return;
    }
    soundPlayer_(sound);
}

QStringList SuperApplication::searchEngines() const
{
    // Without a configuration the invalid variant converts to an empty list, so the caller gets no
    // engines instead of a crash.
    return SearchEngines::list(globalConfig() ? globalConfig()->value("application.searchEngines") : QVariant());
}

void SuperApplication::searchOnline(const QString& engine, const QString& query)
{
    if (!globalConfig())
        return;
    const QUrl url = SearchEngines::searchUrl(globalConfig()->value("application.searchEngines"), engine, query);
    // An unknown engine or a refused address comes back as an empty URL, and then nothing is
    // opened.
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void SuperApplication::sendKeys(const QString& keys)
{
    constexpr uint32_t modifierBits = 0x7E000000u; // Shift, Control, Alt, Meta, Keypad, GroupSwitch
    for (const KeySequenceEncoder::Unit& unit : KeySequenceEncoder::encodeUnits(keys, true)) {
        // A character outside Latin-1 has no key code a unit can carry: its
        // high byte would read as modifiers. It cannot be typed, so it is skipped.
        if (!unit.fromToken && unit.code > 0xFF)
            continue;
        // Spreads the 16-bit code over Qt's layout, high byte to bits 24 to 31. 0x0441 becomes
        // 0x04000041: Control and the key A. Bit 24 is not in the modifier mask and stays with the
        // key, because Qt's special keys carry it: 0x0100 becomes 0x01000000, Escape.
        const uint32_t v = (uint32_t(unit.code >> 8) << 24) | (unit.code & 0xFFu);
        const auto modifiers = Qt::KeyboardModifiers(int(v & modifierBits));
        const int key = int(v & ~modifierBits);
        // Only printable Latin-1 keys carry text. Special keys lie above 255 and get an empty
        // string.
        const QString text = ((key >= 32 && key <= 126) || (key >= 160 && key <= 255))
            ? QString(QChar(key)) : QString();
        QWidget* target = focusWidget();
        if (!target)
            continue;
        // Posted, not sent: the events wait in the queue until control returns to the event loop,
        // and arrive in this order. Qt owns them from here on and discards them if the target is
        // deleted first.
        postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text, false, 1));
        postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text, false, 1));
    }
}

// An opacity of 0 is a request to ask the user; other values are applied directly. The dialog's
// answer takes the same path through applyWindowOpacity(), with the slider in percent: 85 gives
// 0.85.
void SuperApplication::setWindowOpacity(double opacity, bool permanent)
{
    if (opacity != 0) {
        applyWindowOpacity(opacity, permanent);
        return;
    }
    if (!opacityDialogOpener_)
        return;
    AbstractMainWindow* parent = activeWindow();
    const QString title = QCoreApplication::translate("SuperApplication", "Window Opacity");
    opacityDialogOpener_(parent, title, [this, permanent](bool accepted, int sliderValue) {
        // Closing without accepting keeps what the setting holds, which the
        // dialog has been updating while its slider moved.
        const double chosen =
            accepted ? sliderValue / 100.0 : CGlobalConfig::setting("application.windowOpacity").toDouble();
        applyWindowOpacity(chosen, permanent);
    });
}

void SuperApplication::applyWindowOpacity(double opacity, bool permanent)
{
    // Written as a negated range test so that a NaN, which fails each comparison, is refused too.
    if (!(opacity > 0 && opacity <= 1))
        return;
    if (permanent) {
        // The windows are not touched here: the changed option comes back through optionChanged,
        // and setWindowsOpacity() applies it to them.
        setOption("application.windowOpacity", opacity);
        return;
    }
    for (AbstractMainWindow* window : qAsConst(windows_))
        window->setWindowOpacity(opacity);
}

void SuperApplication::setWindowsOpacity(const QVariant& opacity)
{
    for (AbstractMainWindow* window : qAsConst(windows_))
        window->setWindowOpacity(opacity.toDouble());
}

void SuperApplication::setThemeOption(const QVariant& theme)
{
    setTheme(theme.toString());
}

void SuperApplication::setTheme(const QString& theme)
{
    ApplicationTheme* manager = ApplicationTheme::instance();
    // The first theme of the run replaces none, so nothing is told of it.
    if (!manager || !manager->setTheme(theme))
        return;
    ThemeChangeEvent event;
    // Loops over a copy, since a receiver of the event may open or remove windows and so change
    // the list.
    const QList<AbstractMainWindow*> open = windows_;
    for (AbstractMainWindow* window : open) {
        // A receiver may delete widgets, so each one is looked up again.
        const QList<QWidget*> children = window->findChildren<QWidget*>();
        QList<QPointer<QWidget>> guarded;
        guarded.reserve(children.size());
        for (QWidget* child : children)
            guarded.append(child);
        for (const QPointer<QWidget>& child : qAsConst(guarded)) {
            if (child)
                sendEvent(child, &event);
        }
        // The window hears of the theme after its child widgets, so they have already dealt with
        // the change when it does.
        sendEvent(window, &event);
    }
}

QString SuperApplication::theme() const
{
    ApplicationTheme* manager = ApplicationTheme::instance();
    return manager ? manager->currentTheme() : QString();
}

QStringList SuperApplication::themes() const
{
    ApplicationTheme* manager = ApplicationTheme::instance();
    return manager ? manager->themes() : QStringList();
}

// Ties option names to the methods that put a new value into force. An option that must take
// effect at once needs a row here; others are stored and announced only.
const QHash<QByteArray, SuperApplication::OptionHandler>& SuperApplication::optionHandlers()
{
    static const QHash<QByteArray, OptionHandler> handlers = {
        {"application.lockScreenTimeout", &SuperApplication::setLockScreenTimeoutMinutes},
        {"application.themeGui", &SuperApplication::setThemeOption},
        {"application.windowOpacity", &SuperApplication::setWindowsOpacity},
    };
    return handlers;
}

FileWatcher* SuperApplication::fileWatcher()
{
    // Starts the thread on first use, and again if it has ended. Before initialize() there is no
    // watcher and the result is null.
    if (fileWatcher_ && !fileWatcher_->isRunning())
        fileWatcher_->start(QThread::InheritPriority);
    return fileWatcher_;
}

// Builds, lists and places a window but does not show it: the callers first add a kit or restore
// the state, then show it and emit windowAdded. Null when no factory is set or it yields nothing.
AbstractMainWindow* SuperApplication::createWindow(const QByteArray& geometry)
{
    if (!windowFactory_)
        return nullptr;
    AbstractMainWindow* window = windowFactory_();
    if (!window)
        return nullptr;
    const double opacity = globalConfig()->value("application.windowOpacity").toDouble();
    // A fully opaque window needs no call, and a setting outside the range is ignored.
    if (opacity > 0 && opacity < 1)
        window->setWindowOpacity(opacity);
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.append(window);
    // A window deleted without closing (by its owner, at exit) must not stay listed.
    connect(window, &QObject::destroyed, this, [this, window] { windows_.removeOne(window); });

    // Geometry that is missing or that Qt cannot read leads to the default place: four fifths of
    // the screen's free area, centred. On a free area of 1920 by 1080 from the origin that is 1536
    // by 864, moved to (191, 107).
    if (geometry.isEmpty() || !window->restoreGeometry(geometry)) {
        QScreen* screen = window->screen() ? window->screen() : primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize size(qRound(area.width() * 4 / 5.0), qRound(area.height() * 4 / 5.0));
        window->resize(size);
        const QPoint centre = area.center();
        window->move(centre.x() - qRound(size.width() / 2.0), centre.y() - qRound(size.height() / 2.0));
        // Its panes may still raise its minimum size once it shows.
        PlacedWindowKeeper::keep(window);
    }
    window->initialize();
    return window;
}

AbstractMainWindow* SuperApplication::openWindow()
{
    AbstractMainWindow* window = createWindow(QByteArray());
    if (window) {
        window->addKit(kitNameOf(KitKind::Terminal), true, QByteArray());
        window->show();
        Q_EMIT windowAdded(window);
    }
    return window;
}

// Records what is needed to reopen the window; it neither closes the window nor takes it off the
// list.
void SuperApplication::closeWindow(AbstractMainWindow* window, bool keepOthers)
{
    for (const ClosedWindow& closed : qAsConst(closedWindows_)) {
        // One record per window. A second call with keepOthers false would otherwise clear the
        // records exit() has just gathered.
        if (closed.window == window)
            return;
    }
    ClosedWindow closed;
    closed.window = window;
    closed.record.focusMode = window->focusMode();
    // The normal layout is what reopens, never the focus-mode one.
    if (closed.record.focusMode)
        window->setFocusMode(false);
    closed.record.geometry = window->saveGeometry();
    closed.record.state = window->saveState(false);
    // Windows closed one by one thus leave only the last of them in the history, while exit()
    // keeps the whole set.
    if (!keepOthers)
        closedWindows_.clear();
    closedWindows_.append(closed);
}

void SuperApplication::removeWindow(AbstractMainWindow* window)
{
    windows_.removeOne(window);
    Q_EMIT windowRemoved(window);
}

AbstractMainWindow* SuperApplication::activeWindow() const
{
    // The active window may be a dialog, so its parents are searched for the main window it
    // belongs to. With none found, the first open window stands in, or null if there is none.
    if (AbstractMainWindow* active = mainWindowOf(QApplication::activeWindow()))
        return active;
    return windows_.isEmpty() ? nullptr : mainWindowOf(windows_.first());
}

void SuperApplication::exit()
{
    if (windows_.isEmpty())
        return;
    // Old records go first, so the history holds just the windows open at this moment. They are
    // recorded before closing, while their layout can still be read.
    closedWindows_.clear();
    const QList<AbstractMainWindow*> open = windows_;
    for (AbstractMainWindow* window : open)
        closeWindow(window, true);
    closeAllWindows();
}

bool SuperApplication::setOption(const QByteArray& key, const QVariant& value, bool force)
{
    CGlobalConfig* config = globalConfig();
    const bool changed = config->value(key) != value;
    if (changed)
        config->setValue(key, value);
    // With force, listeners are told even of an equal value, which reapplies it. The return value
    // still says only whether the stored value changed.
    if (changed || force)
        Q_EMIT optionChanged(key, value);
    return changed;
}

void SuperApplication::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    if (!value.isValid())
        return;
    // A name without a row yields a null member pointer, so options nobody handles fall through
    // here.
    if (const OptionHandler handler = optionHandlers().value(name))
        (this->*handler)(value);
}

void SuperApplication::onAboutToQuit()
{
    // A quit that comes before the start-up (a termination signal in the first
    // turn of the event loop) has loaded nothing: saving now would replace the
    // reopen history with an empty one. A start-up that found the profile in
    // use by another copy must not overwrite that copy's files either.
    if (startUpPending_)
        return;
    writeReopenHistory(SaveFailureReport::Log);
    globalConfig()->save(SaveFailureReport::Log);
}

QString SuperApplication::reopenHistoryPath()
{
    return globalConfig()->userFilePath("global/reopen.history");
}

// Writes the records of closed windows, not the open ones. With no records it still replaces the
// file, and the next start opens a fresh window.
bool SuperApplication::writeReopenHistory(SaveFailureReport report)
{
    QList<ReopenRecord> records;
    for (const ClosedWindow& closed : qAsConst(closedWindows_))
        records.append(closed.record);
    return saveUserFile(reopenHistoryPath(), ReopenHistory::encode(records), report);
}

// Recreates the recorded windows; false tells initialize() to open a new one, either because the
// history cannot be decoded or because it holds no records.
bool SuperApplication::readReopenHistory()
{
    QFile file(reopenHistoryPath());
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    if (!ReopenHistory::decode(bytes, &tag, &records))
        return false;
    for (const ReopenRecord& record : qAsConst(records)) {
        AbstractMainWindow* window = createWindow(record.geometry);
        if (!window)
            continue;
        // The tag read from the file goes along with each state, so the window can tell which
        // format the bytes were written in.
        window->restoreState(tag, record.state, false);
        if (record.focusMode) {
            // Set before the mode is switched on, so the window already knows during the switch
            // that this is a restore.
            window->setRestoringFocusMode(true);
            window->setFocusMode(true);
        }
    }
    // Shown in a second round, once the recorded windows have their state back, and over a copy,
    // since a slot on windowAdded may change the list.
    const QList<AbstractMainWindow*> open = windows_;
    for (AbstractMainWindow* window : open) {
        window->show();
        Q_EMIT windowAdded(window);
    }
    return !records.isEmpty();
}

SuperApplication* superApp()
{
    // Null when there is no application object or it is of another class, so callers can test for
    // it.
    return qobject_cast<SuperApplication*>(QCoreApplication::instance());
}

AbstractMainWindow* mainWindowOf(QObject* object)
{
    // The search starts with the object itself, so a main window finds itself; a null object gives
    // null.
    for (; object; object = object->parent()) {
        if (auto* window = qobject_cast<AbstractMainWindow*>(object))
            return window;
    }
    return nullptr;
}
