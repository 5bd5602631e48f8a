/*
 * Shows a kit window's settings as a category tree beside a stack of pages, and passes edited
 * values on to that window. Selecting a category runs showCategoryPage, which gets the page from
 * categoryPage and then refreshes the restart note. Edits come in through setOption, which writes
 * them at once or collects them in pendingOptions_ until the shared timer or done() flushes them.
 * The stack and the note must exist before the tree, whose first selection already uses both.
 */
#include "dialogs/SettingDialog.h"

#include "app/CGlobalConfig.h"
#include "app/WidgetUtils.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/CategoryTree.h"
#include "kit/KitHooks.h"
#include "kit/KitWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <utility>

namespace {

// The categories of the dialog; a list after a name holds its subcategories.
QVariantList settingCategories()
{
    // These names are also the keys of settingCategoryFilter's lists and of the builders in
    // categoryPage, so a rename has to be made in all three places.
    return {"Application", "Appearance", "Editor", "Search", "Security", "Tabs", "Terminal",
            QVariantList{"Mouse Tracking"}, "Text",
            QVariantList{"Binary", "Caret", "Font", "Highlight", "Indentation", "Line Ending", "Wrap"}, "Widgets",
            QVariantList{"Filer", "Quick Bar"}};
}

// What a kit does not use is not offered in its windows.
CategoryTree::NameFilter settingCategoryFilter(KitKind kit)
{
    static const QStringList editorHidden{"Security", "Terminal", "Mouse Tracking", "Widgets", "Filer", "Quick Bar"};
    static const QStringList terminalHidden{"Editor", "Indentation", "Line Ending"};
    // The lambdas capture nothing: the static lists outlive this call, so the returned filter
    // stays usable.
    if (kit == KitKind::Editor)
        return [](const QString& name) { return editorHidden.contains(name); };
    if (kit == KitKind::Terminal)
        return [](const QString& name) { return terminalHidden.contains(name); };
    return {};
}

} // namespace

SettingDialog::SettingDialog(KitWindow* kitWindow)
    : QDialog(kitWindow)
    , kitWindow_(kitWindow)
{
    const KitKind kit = kitWindow_->kind();
    if (kit == KitKind::Editor)
        setWindowTitle(tr("Editor Settings"));
    else if (kit == KitKind::Terminal)
        setWindowTitle(tr("Terminal Settings"));
    else
        setWindowTitle(tr("Settings"));
    // installSettingDialog keeps no pointer to the dialog, so closing has to free it.
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::createWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
                               style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                               style()->pixelMetric(QStyle::PM_LayoutRightMargin),
                               style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    auto* top = new QHBoxLayout;
    auto* bottom = new QHBoxLayout;
    for (QHBoxLayout* row : {top, bottom}) {
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
    }

    // Starts with the same "* " that updateRestartNote looks for in a page's labels. As a child of
    // the dialog and not of a page, the note never matches itself.
    restartNote_ = new QLabel(QStringLiteral("* ") + tr("Requires a restart to take effect"), this);
    restartNote_->setTextFormat(Qt::PlainText);
    pageStack_ = new QStackedWidget(this);
    createCategoryTree();
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox_->button(QDialogButtonBox::Close)->setText(tr("Close"));

    top->addWidget(categoryTree_, 1);
    // Stretch 1 against 2: of 900 pixels the tree gets about 300 and the page 600, as far as their
    // size limits allow.
    top->addWidget(CategoryPageMap::scrolling(pageStack_), 2);
    bottom->addWidget(restartNote_);
    bottom->addWidget(buttonBox_);
    layout->addLayout(top);
    layout->addLayout(bottom);
    setMinimumSizeByScreen(this, 0.45, 0.65);
}

void SettingDialog::createCategoryTree()
{
    categoryTree_ = CategoryTree::build(this, settingCategories(), "SettingDialog",
                                        settingCategoryFilter(kitWindow_->kind()));
    // Connected before selectFirst, so that the first selection builds and shows its page like a
    // later one.
    connect(categoryTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showCategoryPage(categoryTree_->currentName()); });
    categoryTree_->selectFirst();
    CategoryPageMap::focusInitialWidget(pageStack_);
}

void SettingDialog::connectSignals()
{
    // The Close button has the reject role, so it ends in done() just as Escape does, and pending
    // values are written either way.
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* SettingDialog::categoryPage(const QString& name)
{
    using Builder = CategoryPage* (SettingDialog::*)();
    static const std::map<QString, Builder> builders{
        {"Application", &SettingDialog::createApplicationPage},
        {"Appearance", &SettingDialog::createAppearancePage},
        {"Editor", &SettingDialog::createEditorPage},
        {"Security", &SettingDialog::createSecurityPage},
        {"Filer", &SettingDialog::createFilerPage},
        {"Quick Bar", &SettingDialog::createQuickBarPage},
        {"Search", &SettingDialog::createSearchPage},
        {"Tabs", &SettingDialog::createTabsPage},
        {"Terminal", &SettingDialog::createTerminalPage},
        {"Mouse Tracking", &SettingDialog::createMouseTrackingPage},
        {"Text", &SettingDialog::createTextPage},
        {"Binary", &SettingDialog::createBinaryPage},
        {"Caret", &SettingDialog::createCaretPage},
        {"Font", &SettingDialog::createFontPage},
        {"Highlight", &SettingDialog::createHighlightPage},
        {"Indentation", &SettingDialog::createIndentationPage},
        {"Line Ending", &SettingDialog::createLineEndingPage},
        {"Wrap", &SettingDialog::createWrapPage},
    };
    // The lambda runs when the page has to be built; a name without a builder yields null.
    return pages_.page(name.toUtf8(), [this, name]() -> QWidget* {
        // Has subcategories but no settings of its own, so it gets an empty page.
        if (name == QLatin1String("Widgets"))
            return new CategoryPage(this);
        const auto found = builders.find(name);
        return found == builders.end() ? nullptr : (this->*found->second)();
    });
}

void SettingDialog::showCategoryPage(const QString& name)
{
    QWidget* page = categoryPage(name);
    // When show returns false, the note keeps its state for the page shown before.
    if (CategoryPageMap::show(pageStack_, page))
        updateRestartNote(page);
}

void SettingDialog::updateRestartNote(QWidget* page)
{
    restartNote_->hide();
    // The search is recursive, so a marked label inside a group box counts too. One is enough.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().startsWith(QLatin1String("* "))) {
            restartNote_->show();
            return;
        }
    }
}

void SettingDialog::setOption(const char* key, const QVariant& value, int delay)
{
    if (delay == 0) {
        kitWindow_->setOption(key, value);
        return;
    }
    // Created with the first delayed write, so it stays null in a dialog without one; done()
    // checks for that.
    if (!pendingTimer_) {
        pendingTimer_ = new QTimer(this);
        pendingTimer_->setSingleShot(true);
        connect(pendingTimer_, &QTimer::timeout, this, &SettingDialog::flushPendingOptions);
    }
    // A later value replaces the earlier one of the same key: typing 1, 12, 120 without a pause
    // writes only 120.
    pendingOptions_.insert(QString::fromUtf8(key), value);
    // Restarts a running countdown for all keys: edits at 0 and 600 ms are written together at
    // 1600 ms.
    pendingTimer_->start(1000);
}

void SettingDialog::flushPendingOptions()
{
    // Taken out first: a write announces the change, and a listener may run
    // an event loop in which the timer fires again.
    const QMap<QString, QVariant> pending = std::exchange(pendingOptions_, {});
    // A listener that makes a delayed write here fills the emptied member, not the map being
    // walked.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        kitWindow_->setOption(it.key().toUtf8(), it.value());
}

void SettingDialog::done(int result)
{
    // The order matters: pending values must reach the settings before the file is saved, and the
    // base call comes last because it closes the dialog, which leads to its deletion.
    if (pendingTimer_)
        pendingTimer_->stop();
    flushPendingOptions();
    if (CGlobalConfig* config = globalConfig())
        config->saveSettings();
    QDialog::done(result);
}

CategoryPage* SettingDialog::newPage(QVBoxLayout** layout)
{
    auto* page = new CategoryPage(this);
    *layout = new QVBoxLayout(page);
    return page;
}

QFormLayout* SettingDialog::addGroup(QVBoxLayout* pageLayout, const QString& title)
{
    // Needs no parent here: adding it to a layout already set on a page makes it that page's
    // child, which then owns it.
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    pageLayout->addWidget(group);
    return form;
}

void SettingDialog::chainTabOrder(const QList<QWidget*>& widgets)
{
    // Links neighbours from front to back: a, b, c gives a to b, then b to c. A list of fewer than
    // two widgets changes nothing.
    for (int i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void installSettingDialog()
{
    // Starts from the installed hooks and replaces one, so the others survive the install.
    KitHooks::Hooks hooks = KitHooks::hooks();
    hooks.settingsDialog = [](QWidget* parent) {
        // A parent that is not a KitWindow opens nothing. open() returns at once, so the dialog
        // has to live on the heap.
        if (auto* window = qobject_cast<KitWindow*>(parent))
            (new SettingDialog(window))->open();
    };
    KitHooks::install(hooks);
}
