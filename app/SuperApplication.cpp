#include "app/SuperApplication.h"

#include "app/AbstractMainWindow.h"
#include "app/AtomicSave.h"
#include "app/CGlobalConfig.h"
#include "app/FileWatcher.h"
#include "app/SuperTranslator.h"

#include <libssh/libssh.h>
#include <spdlog/spdlog.h>

#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

int64_t minutesToTimeout(const QVariant& minutes)
{
    // A positive timeout locks after one minute at the soonest.
    const int64_t timeout = minutes.toLongLong() * 60000;
    return (timeout > 0 && timeout < 60000) ? 60000 : timeout;
}

} // namespace

SuperApplication::SuperApplication(int& argc, char** argv, StartUp startUp)
    : QApplication(argc, argv)
    , startUpPending_(startUp == StartUp::Deferred)
{
    if (startUp == StartUp::Deferred)
        QTimer::singleShot(0, this, &SuperApplication::initialize);
}

SuperApplication::~SuperApplication()
{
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
    if (style) {
        setStyle(style);
        setProperty("Style", "fusion");
    }
    setWindowIcon(QIcon(":Resource/images/application.ico"));
    ssh_init();
    connect(this, &QCoreApplication::aboutToQuit, this, &SuperApplication::onAboutToQuit);
    connect(this, &SuperApplication::optionChanged, this, &SuperApplication::onOptionChanged);
}

void SuperApplication::initialize()
{
    startUpPending_ = false;
    if (!globalConfig())
        CGlobalConfig::createAtStartUp();
    fileWatcher_ = new FileWatcher(this);
    lastInputTime_ = QDateTime::currentMSecsSinceEpoch();
    setLockScreenTimeoutMinutes(globalConfig()->value("application.lockScreenTimeout"));

    translator_ = new SuperTranslator(this);
    installTranslator(translator_);
    const Qt::LayoutDirection direction = translator_->layoutDirection();
    if (direction != Qt::LayoutDirectionAuto && direction != layoutDirection())
        setLayoutDirection(direction);

    if (!readReopenHistory())
        openWindow();
}

void SuperApplication::setLockScreenTimeoutMinutes(const QVariant& minutes)
{
    lockScreenTimeout_ = minutesToTimeout(minutes);
}

void SuperApplication::setWindowsOpacity(const QVariant& opacity)
{
    for (AbstractMainWindow* window : qAsConst(windows_))
        window->setWindowOpacity(opacity.toDouble());
}

const QHash<QByteArray, SuperApplication::OptionHandler>& SuperApplication::optionHandlers()
{
    static const QHash<QByteArray, OptionHandler> handlers = {
        {"application.lockScreenTimeout", &SuperApplication::setLockScreenTimeoutMinutes},
        {"application.windowOpacity", &SuperApplication::setWindowsOpacity},
    };
    return handlers;
}

FileWatcher* SuperApplication::fileWatcher()
{
    if (fileWatcher_ && !fileWatcher_->isRunning())
        fileWatcher_->start(QThread::InheritPriority);
    return fileWatcher_;
}

AbstractMainWindow* SuperApplication::createWindow(const QByteArray& geometry)
{
    if (!windowFactory_)
        return nullptr;
    AbstractMainWindow* window = windowFactory_();
    if (!window)
        return nullptr;
    const double opacity = globalConfig()->value("application.windowOpacity", 1.0).toDouble();
    if (opacity > 0 && opacity < 1)
        window->setWindowOpacity(opacity);
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.append(window);
    // A window deleted without closing (by its owner, at exit) must not stay listed.
    connect(window, &QObject::destroyed, this, [this, window] { windows_.removeOne(window); });

    if (geometry.isEmpty() || !window->restoreGeometry(geometry)) {
        QScreen* screen = window->screen() ? window->screen() : primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize size(qRound(area.width() * 4 / 5.0), qRound(area.height() * 4 / 5.0));
        window->resize(size);
        const QPoint centre = area.center();
        window->move(centre.x() - qRound(size.width() / 2.0), centre.y() - qRound(size.height() / 2.0));
    }
    window->initialize();
    return window;
}

AbstractMainWindow* SuperApplication::openWindow()
{
    AbstractMainWindow* window = createWindow(QByteArray());
    if (window) {
        window->addKit("Terminal", true, QByteArray());
        window->show();
        Q_EMIT windowAdded(window);
    }
    return window;
}

void SuperApplication::closeWindow(AbstractMainWindow* window, bool keepOthers)
{
    for (const ClosedWindow& closed : qAsConst(closedWindows_)) {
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
    if (AbstractMainWindow* active = mainWindowOf(QApplication::activeWindow()))
        return active;
    return windows_.isEmpty() ? nullptr : mainWindowOf(windows_.first());
}

void SuperApplication::exit()
{
    if (windows_.isEmpty())
        return;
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
    if (changed || force)
        Q_EMIT optionChanged(key, value);
    return changed;
}

void SuperApplication::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    if (!value.isValid())
        return;
    if (const OptionHandler handler = optionHandlers().value(name))
        (this->*handler)(value);
}

void SuperApplication::onAboutToQuit()
{
    // A quit that comes before the start-up (a termination signal in the first
    // turn of the event loop) has loaded nothing: saving now would replace the
    // reopen history with an empty one.
    if (startUpPending_)
        return;
    writeReopenHistory(SaveFailureReport::Log);
    globalConfig()->save(SaveFailureReport::Log);
}

QString SuperApplication::reopenHistoryPath()
{
    return globalConfig()->userFilePath("global/reopen.history");
}

bool SuperApplication::writeReopenHistory(SaveFailureReport report)
{
    QList<ReopenRecord> records;
    for (const ClosedWindow& closed : qAsConst(closedWindows_))
        records.append(closed.record);
    return saveUserFile(reopenHistoryPath(), ReopenHistory::encode(records), report);
}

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
        window->restoreState(tag, record.state, false);
        if (record.focusMode) {
            window->setRestoringFocusMode(true);
            window->setFocusMode(true);
        }
    }
    const QList<AbstractMainWindow*> open = windows_;
    for (AbstractMainWindow* window : open) {
        window->show();
        Q_EMIT windowAdded(window);
    }
    return !records.isEmpty();
}

SuperApplication* superApp()
{
    return qobject_cast<SuperApplication*>(QCoreApplication::instance());
}

AbstractMainWindow* mainWindowOf(QObject* object)
{
    for (; object; object = object->parent()) {
        if (auto* window = qobject_cast<AbstractMainWindow*>(object))
            return window;
    }
    return nullptr;
}
