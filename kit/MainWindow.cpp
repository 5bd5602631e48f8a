#include "kit/MainWindow.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/LockScreen.h"
#include "app/StateBlob.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDataStream>
#include <QIcon>
#include <QJSEngine>
#include <QStackedWidget>
#include <QTimer>

namespace {

bool isKitKind(const QString& kind)
{
    return kind == QLatin1String("Terminal") || kind == QLatin1String("Editor");
}

QString kitNameOf(const QWidget* widget)
{
    QString name = widget->objectName();
    return name.remove(QStringLiteral("Window"));
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : AbstractMainWindow(parent)
    , kitStack_(new QStackedWidget(this))
{
    setObjectName("MainWindow");
    setWindowTitle(QStringLiteral("Ardvane"));
    setCentralWidget(kitStack_);
}

MainWindow::~MainWindow() = default;

void MainWindow::initialize()
{
    scriptEngine_ = new QJSEngine(this);
    periodicTimer_ = new QTimer(this);
    periodicTimer_->setInterval(100);
    connect(periodicTimer_, &QTimer::timeout, this, &MainWindow::onPeriodicTimer);
    periodicTimer_->start();
}

void MainWindow::onPeriodicTimer()
{
    SuperApplication* app = superApp();
    if (app && !LockScreen::isLocked() && app->isLockScreenDue(app->now()))
        LockScreen::lock(this);
}

KitWindow* MainWindow::activeKit() const
{
    return qobject_cast<KitWindow*>(kitStack_->currentWidget());
}

void MainWindow::addKit(const QString& kind, bool makeCurrent, const QByteArray& history)
{
    if (!isKitKind(kind))
        return;
    auto* kit = new KitWindow(kind, kitStack_);
    if (!history.isEmpty())
        kit->setProperty("History", history);
    const int index = kitStack_->addWidget(kit);
    if (makeCurrent)
        kitStack_->setCurrentIndex(index);
}

QByteArray MainWindow::saveState(bool snapshot) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    stream << qint32(kitStack_->count()) << qint32(kitStack_->currentIndex());
    for (int i = 0; i < kitStack_->count(); ++i) {
        const QWidget* kit = kitStack_->widget(i);
        // A kit keeps the record it was created with until it is first used.
        stream << kitNameOf(kit) << kit->property("History").toByteArray();
    }
    if (snapshot) {
        QByteArray block;
        QDataStream blockStream(&block, QIODevice::WriteOnly);
        StateBlob::prepare(blockStream);
        blockStream << isFullScreen() << saveGeometry() << false << windowOpacity();
        stream << block;
    }
    return bytes;
}

bool MainWindow::restoreState(uint32_t tag, const QByteArray& state, bool snapshot)
{
    if (state.isEmpty())
        return false;
    setUpdatesEnabled(false);
    QByteArray copy = state;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);

    qint32 count = 0;
    qint32 current = 0;
    stream >> count >> current;
    // Each kit takes at least a string length and a byte-array length.
    if (StateBlob::isImplausibleCount(count, stream, 8))
        count = 0;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray kitState;
        stream >> name;
        if (tag < StateBlob::windowTag) {
            QIcon icon;
            QString title;
            stream >> icon >> title;
        }
        stream >> kitState;
        if (stream.status() != QDataStream::Ok)
            break;
        if (snapshot) {
            QWidget* kit = kitStack_->widget(i);
            if (kit && kitNameOf(kit) == name)
                kit->setProperty("History", kitState);
            continue;
        }
        kitStack_->blockSignals(count >= 2 && i != current);
        addKit(name, i == current, kitState);
    }
    kitStack_->blockSignals(false);

    if (snapshot) {
        QByteArray block;
        stream >> block;
        QDataStream blockStream(&block, QIODevice::ReadOnly);
        StateBlob::prepare(blockStream);
        bool fullScreen = false;
        QByteArray geometry;
        bool alwaysOnTop = false;
        double opacity = 1.0;
        blockStream >> fullScreen >> geometry >> alwaysOnTop >> opacity;
        if (stream.status() == QDataStream::Ok && blockStream.status() == QDataStream::Ok) {
            if (fullScreen) {
                setWindowState(windowState() | Qt::WindowFullScreen);
                show();
            } else {
                if (isFullScreen()) {
                    setWindowState(windowState() & ~Qt::WindowFullScreen);
                    show();
                }
                restoreGeometry(geometry);
            }
            setWindowOpacity(opacity);
        }
    }
    setUpdatesEnabled(true);
    return true;
}

void MainWindow::setFocusMode(bool on)
{
    if (on == focusMode_)
        return;
    focusMode_ = on;
    restoringFocusMode_ = false;
    Q_EMIT focusModeChanged(on);
}

QVariant MainWindow::variable(const QString& name)
{
    const QVariant definition = globalConfig()->variable(name);
    if (!definition.isValid())
        return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
    const QVariant value = definition.toMap().value("value");
    if (!value.canConvert<QString>())
        return value;
    if (!scriptEngine_)
        scriptEngine_ = new QJSEngine(this);
    QJSValue result = scriptEngine_->evaluate(value.toString());
    if (result.isCallable())
        result = result.call();
    if (result.isError())
        return result.toString();
    return result.toVariant();
}

bool MainWindow::event(QEvent* event)
{
    // The native window tells its widget of a new screen with this event; the
    // window's own handle is made on demand, so listening here needs none yet.
    if (event->type() == QEvent::ScreenChangeInternal) {
        ApplicationTheme* theme = ApplicationTheme::instance();
        theme->saveGuiThemeOption();
        theme->saveTextThemeOption();
    }
    return AbstractMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    SuperApplication* app = superApp();
    if (app)
        app->closeWindow(this, false);
    for (int i = 0; i < kitStack_->count(); ++i) {
        if (!kitStack_->widget(i)->close()) {
            event->ignore();
            if (app)
                app->clearClosedWindows();
            return;
        }
    }
    event->accept();
    if (app)
        app->removeWindow(this);
}
