/*
 * Offers one page for each kit that the main window already has and turns the lines on those pages
 * into a settings object and back. Tabs and pages are added in step, so a tab's index is also its
 * page's index. Each page carries its kit's name as a property, which settings and setSettings
 * join with a line's name to form the keys of the stored lists. The installed hook fills the
 * dialog, opens it without blocking and reports through a callback when it ends.
 */
#include "dialogs/FocusModeDialog.h"

#include "app/SuperApplication.h"
#include "app/WidgetUtils.h"
#include "dialogs/FocusModeController.h"
#include "kit/KitFactory.h"
#include "kit/KitHooks.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The property under which a page keeps its kit's untranslated name; the tab shows only the
// translated one.
const char focusModeKitProperty[] = "Kit";

// The lines arrive without a parent. The group adopts them, so they are deleted with the page and
// are found by findChildren on it.
QGroupBox* focusModeGroup(const QString& title, const QList<FocusModeController*>& lines, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(group);
    for (FocusModeController* line : lines) {
        line->setParent(group);
        column->addWidget(line);
    }
    column->addStretch(0);
    return group;
}

// Compares whole keys, case included. An entry that is not a string reads as empty text and so
// matches no real key.
bool focusModeListed(const QJsonArray& entries, const QString& key)
{
    for (const QJsonValue& entry : entries) {
        if (entry.toString() == key)
            return true;
    }
    return false;
}

} // namespace

FocusModeDialog::FocusModeDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Focus Mode"));
    createWidgets();
    connectSignals();
}

void FocusModeDialog::createWidgets()
{
    tabs_ = new QTabBar(this);
    // With a single kit there is nothing to switch, and the bar hides itself.
    tabs_->setAutoHide(true);
    pages_ = new QStackedWidget(this);
    showBox_ = new QCheckBox(tr("&Show this dialog when focus mode starts"), this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* main = qobject_cast<MainWindow*>(parentWidget());
    for (const KitKind kind : {KitKind::Editor, KitKind::Terminal}) {
        const QString kit = kitNameOf(kind);
        // The lookup may come back empty, and a parent that is no MainWindow gives no kit at all;
        // such kits get neither tab nor page.
        KitWindow* window = main ? main->findKit(kit, false) : nullptr;
        if (!window)
            continue;
        QWidget* page = createKitPage(kit);
        // The temporary byte array lives until the end of this statement, long enough for tr to
        // read the pointer.
        const int tab = tabs_->addTab(tr(kit.toUtf8().constData()));
        pages_->addWidget(page);
        page->setProperty(focusModeKitProperty, kit);
        if (window == main->activeKit()) {
            // Runs from the event loop, after connectSignals has tied the tabs to the pages;
            // switching the tab here at once would leave the first page showing. With the dialog
            // as context, the call is dropped if the dialog goes first.
            QTimer::singleShot(0, this, [this, tab] { tabs_->setCurrentIndex(tab); });
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(0);
    inner->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
        style()->pixelMetric(QStyle::PM_LayoutTopMargin), style()->pixelMetric(QStyle::PM_LayoutRightMargin),
        style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(pages_);
    inner->addLayout(pageRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(showBox_);
    buttonRow->addWidget(buttons_);
    inner->addLayout(buttonRow);
    layout->addLayout(inner);
    setMinimumSizeByScreen(this, 0.35, 0);
}

QWidget* FocusModeDialog::createKitPage(const QString& kit)
{
    auto* main = qobject_cast<MainWindow*>(parentWidget());
    // Neither pointer is tested here: createWidgets calls this only after it found the main window
    // and this kit in it.
    KitWindow* window = main->findKit(kit, false);
    // Made without a parent; the stacked widget takes ownership when createWidgets adds the page.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(focusModeGroup(tr("Modes"),
        {new FocusModeController(QStringLiteral("FullScreenMode"), QIcon(), tr("Full screen")),
         new FocusModeController(QStringLiteral("AlwaysOnTopMode"), QIcon(), tr("Always on top")),
         new FocusModeController(QStringLiteral("WindowOpacityMode"), QIcon(), tr("Window opacity"))},
        page));
    QList<FocusModeController*> bars;
    for (const QString& name : window->barNames())
        bars.append(new FocusModeController(name, QIcon(), barOrPaneTitle(name)));
    column->addWidget(focusModeGroup(tr("Bars"), bars, page));
    QList<FocusModeController*> panes;
    for (const QString& name : window->paneNames())
        panes.append(new FocusModeController(name, paneIcon(name), barOrPaneTitle(name)));
    column->addWidget(focusModeGroup(tr("Panes"), panes, page));
    return page;
}

void FocusModeDialog::connectSignals()
{
    // Connected after the tabs were added, so their first currentChanged is not relayed; the
    // stacked widget makes its first page current by itself.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QJsonObject FocusModeDialog::settings() const
{
    // Collects the lines of all pages. Show goes to the "set" list, Hide to "unset", and a line
    // left at Preserve is written to neither, which is how setSettings recognizes it. A list
    // without entries is left out of the object.
    QJsonObject result;
    QJsonArray shown;
    QJsonArray hidden;
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* page = pages_->widget(i);
        const QString kit = page->property(focusModeKitProperty).toString();
        for (FocusModeController* line : page->findChildren<FocusModeController*>()) {
            if (line->isOpacityLine()) {
                // The slider counts in hundredths, so 75 is stored as 0.75.
                result.insert(QStringLiteral("windowOpacity"), line->slider()->value() / 100.0);
                continue;
            }
            const QString key = kit + QLatin1Char('.') + line->name();
            if (line->state() == FocusModeController::Show)
                shown.append(key);
            else if (line->state() == FocusModeController::Hide)
                hidden.append(key);
        }
    }
    if (!shown.isEmpty())
        result.insert(QStringLiteral("set"), shown);
    if (!hidden.isEmpty())
        result.insert(QStringLiteral("unset"), hidden);
    return result;
}

void FocusModeDialog::setSettings(const QJsonObject& settings)
{
    // The stored opacity comes first, then that of the main window; full opacity remains when
    // there is neither.
    double opacity = 1;
    if (settings.contains(QStringLiteral("windowOpacity"))) {
        opacity = settings.value(QStringLiteral("windowOpacity")).toDouble();
    } else if (AbstractMainWindow* main = mainWindowOf(this)) {
        opacity = main->windowOpacity();
    }
    // A missing key reads as an empty array, so an empty settings object is valid input.
    const QJsonArray shown = settings.value(QStringLiteral("set")).toArray();
    const QJsonArray hidden = settings.value(QStringLiteral("unset")).toArray();
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* page = pages_->widget(i);
        const QString kit = page->property(focusModeKitProperty).toString();
        for (FocusModeController* line : page->findChildren<FocusModeController*>()) {
            if (line->isOpacityLine()) {
                // Clamped before scaling, so a stored 1.7 puts the slider at 100 and a negative
                // value at 0.
                line->slider()->setValue(int(std::trunc(qBound(0.0, opacity, 1.0) * 100)));
                continue;
            }
            const QString key = kit + QLatin1Char('.') + line->name();
            // A key in both lists counts as shown. When both lists are empty, full screen is
            // preset to Show and the other lines to Preserve; one entry in either list turns that
            // preset off.
            if (focusModeListed(shown, key))
                line->setState(FocusModeController::Show);
            else if (focusModeListed(hidden, key))
                line->setState(FocusModeController::Hide);
            else if (key.contains(QLatin1String("FullScreenMode")) && shown.isEmpty() && hidden.isEmpty())
                line->setState(FocusModeController::Show);
            else
                line->setState(FocusModeController::Preserve);
        }
    }
}

void installFocusModeDialog()
{
    // The other hooks are copied along, so that installing this one does not drop them.
    KitHooks::Hooks hooks = KitHooks::hooks();
    hooks.focusModeDialog = [](QWidget* parent, bool show, const QJsonObject& settings,
                                std::function<void(bool accepted, bool show, const QJsonObject& settings)> finished) {
        auto* dialog = new FocusModeDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->showCheckBox()->setChecked(show);
        dialog->setSettings(settings);
        // Called for cancelling as well, with accepted false. The widgets are still alive at this
        // point, so the check box and the lines can be read before the dialog deletes itself.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished](int result) {
            finished(result == QDialog::Accepted, dialog->showCheckBox()->isChecked(), dialog->settings());
        });
        // Returns at once, which is why the dialog lives on the heap and the answer travels
        // through the callback.
        dialog->open();
    };
    KitHooks::install(hooks);
}
