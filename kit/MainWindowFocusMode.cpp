#include "kit/MainWindow.h"

#include "app/StateBlob.h"
#include "app/SuperApplication.h"
#include "kit/KitDock.h"
#include "kit/KitHooks.h"
#include "kit/KitPane.h"
#include "kit/KitWindow.h"
#include "widgets/TabGroup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSplitter>
#include <QWindow>

namespace {

QJsonObject jsonObjectOf(const QVariant& value)
{
    if (value.canConvert<QJsonObject>() && value.userType() == QMetaType::QJsonObject)
        return value.toJsonObject();
    if (value.type() == QVariant::Map)
        return QJsonObject::fromVariantMap(value.toMap());
    return QJsonObject();
}

struct FocusEntry {
    QString name;
    QString kit;
    bool value = false;
};

} // namespace

void MainWindow::setFocusMode(bool on)
{
    if (on == focusMode_)
        return;
    saveFocusWidget();
    if (on) {
        const bool show = option("focusMode.showFocusModeDialog").toBool();
        const QJsonObject settings = jsonObjectOf(option("focusMode.settings"));
        saveSnapshot(0);
        // Without a dialog to ask, the stored settings are what the user chose last.
        if (!restoringFocusMode_ && (show || settings.isEmpty()) && KitHooks::hooks().focusModeDialog) {
            // Announced before the dialog, which may end before open() returns.
            focusMode_ = true;
            restoringFocusMode_ = false;
            Q_EMIT focusModeChanged(true);
            showFocusModeDialog(true);
            return;
        }
        if (restoreSnapshot(1))
            restoreFocusLater();
        else
            applyFocusSettings(settings);
    } else {
        saveSnapshot(1);
        restoreSnapshot(0);
        restoreFocusLater();
    }
    focusMode_ = on;
    restoringFocusMode_ = false;
    Q_EMIT focusModeChanged(on);
}

void MainWindow::showFocusModeDialog(bool entering)
{
    const auto& open = KitHooks::hooks().focusModeDialog;
    if (!open)
        return;
    saveFocusWidget();
    const bool show = option("focusMode.showFocusModeDialog").toBool();
    const QJsonObject settings = jsonObjectOf(option("focusMode.settings"));
    QPointer<MainWindow> self(this);
    open(this, show, settings, [self, entering](bool accepted, bool chosenShow, const QJsonObject& chosen) {
        if (self)
            self->onFocusModeDialogFinished(entering, accepted, chosenShow, chosen);
    });
}

void MainWindow::onFocusModeDialogFinished(bool entering, bool accepted, bool show, const QJsonObject& settings)
{
    if (accepted) {
        if (entering)
            applyFocusSettings(settings);
        else
            clearFocusSnapshot();
        if (SuperApplication* app = superApp()) {
            app->setOption("focusMode.settings", QVariant::fromValue(settings.toVariantMap()));
            app->setOption("focusMode.showFocusModeDialog", show);
        }
    } else {
        // A cancelled dialog leaves the normal layout in place.
        if (!entering && focusMode_)
            restoreSnapshot(0);
        focusMode_ = false;
        Q_EMIT focusModeChanged(false);
    }
    restoreFocusLater();
}

bool MainWindow::applyFocusSettings(const QJsonObject& settings)
{
    KitWindow* current = activeKit();
    const QString kind = current ? current->name() : QString();
    int fullScreenMode = -1;
    int alwaysOnTopMode = -1;
    const QJsonValue opacity = settings.value(QStringLiteral("windowOpacity"));
    QList<FocusEntry> entries;
    const struct {
        const char* list;
        bool value;
    } lists[] = {{"unset", false}, {"set", true}};
    for (const auto& list : lists) {
        for (const QJsonValue& item : settings.value(QLatin1String(list.list)).toArray()) {
            const QStringList parts = item.toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (parts.size() != 2)
                continue;
            const QString& kit = parts[0];
            const QString& name = parts[1];
            if (name == QLatin1String("FullScreenMode")) {
                if (kit == kind)
                    fullScreenMode = list.value;
            } else if (name == QLatin1String("AlwaysOnTopMode")) {
                if (kit == kind)
                    alwaysOnTopMode = list.value;
            } else {
                entries.append({name, kit, list.value});
            }
        }
    }
    QList<KitWindow*> touched;
    for (const FocusEntry& entry : entries) {
        KitWindow* kit = findKit(entry.kit, false);
        if (!kit || kit->isPendingInitialization())
            continue;
        if (entry.name.endsWith(QLatin1String("Bar"))) {
            kit->setBarVisible(entry.name, entry.value);
        } else if (entry.name.endsWith(QLatin1String("Pane"))) {
            if (entry.value) {
                kit->setPaneVisible(entry.name, true);
            } else if (KitPane* pane = kit->findPane(entry.name)) {
                pane->hide();
                pane->setParent(kit);
            }
        }
        touched.append(kit);
    }
    for (KitWindow* kit : touched) {
        for (Tovik::DockArea area : {Tovik::LeftDockArea, Tovik::RightDockArea, Tovik::BottomDockArea}) {
            QSplitter* splitter = kit->dockSplitter(area);
            for (KitDock* dock : splitter->findChildren<KitDock*>()) {
                if (dock->panes().isEmpty()) {
                    dock->hide();
                    dock->setParent(nullptr);
                    dock->deleteLater();
                }
            }
            if (splitter->count() == 0)
                kit->setDockAreaVisible(area, false);
        }
    }
    if (fullScreenMode >= 0)
        setFullScreen(fullScreenMode == 1);
    if (alwaysOnTopMode >= 0 && bool(alwaysOnTopMode) != alwaysOnTop_)
        setAlwaysOnTop(alwaysOnTopMode == 1);
    if (opacity.isDouble()) {
        if (SuperApplication* app = superApp())
            app->setWindowOpacity(opacity.toDouble(), false);
    }
    return true;
}

void MainWindow::saveSnapshot(int which)
{
    if (which == 1)
        focusSnapshot_ = saveState(true);
    else if (which == 0)
        normalSnapshot_ = saveState(true);
}

bool MainWindow::restoreSnapshot(int which)
{
    const QByteArray& snapshot = which == 1 ? focusSnapshot_ : normalSnapshot_;
    if ((which != 0 && which != 1) || snapshot.isEmpty())
        return false;
    restoreState(StateBlob::windowTag, snapshot, true);
    return true;
}

void MainWindow::setFullScreen(bool on)
{
    if (on) {
        setWindowState(windowState() | Qt::WindowFullScreen);
        show();
    } else if (isFullScreen()) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        show();
    }
}

void MainWindow::setAlwaysOnTop(bool on)
{
    if (on == alwaysOnTop_)
        return;
    applyAlwaysOnTop(on);
    alwaysOnTop_ = on;
}

void MainWindow::applyAlwaysOnTop(bool on)
{
    // The window manager keeps the window above others (_NET_WM_STATE_ABOVE);
    // the window is neither activated, moved nor resized.
    const bool shown = isVisible();
    const QRect geometry = this->geometry();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) {
        setGeometry(geometry);
        show();
    }
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}
