/*
 * Builds a window's menus, menu bar, tool bars and status bar from the configuration trees of a
 * kit. Names are looked up among the top-level entries, and the entry found is walked child by
 * child, with nested containers handled by recursion. Menus show the window's registered actions
 * themselves, while tool-bar buttons get proxies, so both need a parent from which a main window
 * with an action engine can be reached. The builder keeps only the kit pointer, so it is cheap to
 * copy, and install hands the kit layer callbacks that make a fresh builder for each request.
 */
#include "actions/MenuBuilder.h"

#include "app/ActionItem.h"
#include "app/ApplicationTheme.h"
#include "app/CKitConfig.h"
#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "kit/ActionEngine.h"
#include "kit/KitFactory.h"
#include "kit/KitMenuBuilder.h"
#include "kit/MainWindow.h"
#include "widgets/FilterEdit.h"
#include "widgets/Menu.h"
#include "widgets/StatusBar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// One factory for the whole process, made on first use, so it can be set before any builder
// exists. It stays empty until setAddressBarFactory is called.
std::function<QWidget*()>& addressBarFactory()
{
    static std::function<QWidget*()> factory;
    return factory;
}

// Looks the name up in the "MenuBuilder" translation context. A name without a translation comes
// back as it is, so configuration names double as visible text.
QString translatedName(const QByteArray& name)
{
    return QCoreApplication::translate("MenuBuilder", name.constData());
}

// Null when the widget belongs to no MainWindow; createToolBars then makes nothing.
ActionEngine* actionEngineOf(QWidget* widget)
{
    auto* window = qobject_cast<MainWindow*>(mainWindowOf(widget));
    return window ? window->actionEngine() : nullptr;
}

} // namespace

// Blanks are trimmed last because removing the dots can expose one: "Recent ..." becomes "Recent "
// and then "Recent".
QByteArray normalizeMenuName(QByteArray name)
{
    takeMnemonic(name);
    if (name.endsWith("..."))
        name.chop(3);
    return name.trimmed();
}

MenuBuilder::MenuBuilder(CKitConfig* kit)
    : kit_(kit)
{
}

// Null both without a kit and for an unknown name, so callers need a single check. The pointer
// leads into the kit's own tree and is not to be kept or deleted.
const ActionTree* MenuBuilder::topLevelMenu(const QByteArray& name) const
{
    return kit_ ? kit_->menus().findChild(name) : nullptr;
}

const ActionTree* MenuBuilder::topLevelToolBar(const QByteArray& name) const
{
    return kit_ ? kit_->toolBars().findChild(name) : nullptr;
}

// Fills a menu from one tree entry and calls itself for containers inside it. Null means that no
// main window, action engine or kit was at hand; an entry without content still gives an empty
// menu. The window is told when the menu opens and closes, submenus included, since each of them
// passes through here.
QMenu* MenuBuilder::buildMenu(const ActionTree& item, QWidget* parent) const
{
    auto* window = qobject_cast<MainWindow*>(mainWindowOf(parent));
    ActionEngine* engine = window ? window->actionEngine() : nullptr;
    if (!window || !engine || !kit_)
        return nullptr;
    auto* menu = new Menu(translatedName(item.item.name), parent);
    QObject::connect(menu, &QMenu::aboutToShow, window, &MainWindow::onMenuAboutToShow);
    QObject::connect(menu, &QMenu::aboutToHide, window, &MainWindow::onMenuAboutToHide);
    const ActionTree* items = &item;
    // A container without children refers to a top-level menu by name: an item "&Recent..." shows
    // the children of the entry "Recent". The title still comes from the referring item, and if
    // the entry is missing or empty the menu stays empty.
    if (item.item.kind() == ActionItem::Container && item.children.empty()) {
        items = topLevelMenu(normalizeMenuName(item.item.name));
        if (!items || items->children.empty())
            return menu;
    }
    for (const ActionTree& child : items->children) {
        switch (child.item.kind()) {
        case ActionItem::Separator:
            menu->addSeparator();
            break;
        case ActionItem::Container:
            // The submenu is created as a child of this menu because QMenu::addMenu does not take
            // ownership of it.
            if (QMenu* sub = buildMenu(child, menu))
                menu->addMenu(sub);
            break;
        case ActionItem::Action:
            menu->addAction(engine->findOrCreateAction(child.item.name));
            break;
        // Kinds that make sense only in a tool bar, such as labels and spacers, are passed over.
        default:
            break;
        }
    }
    return menu;
}

// For any name that is not empty the result is a menu: if the entry is missing, or buildMenu
// returns null, an empty titled one takes its place.
QMenu* MenuBuilder::createMenu(const QByteArray& name, QWidget* parent) const
{
    if (name.isEmpty())
        return nullptr;
    QMenu* menu = nullptr;
    if (const ActionTree* entry = topLevelMenu(name))
        menu = buildMenu(*entry, parent);
    return menu ? menu : new Menu(translatedName(name), parent);
}

// The bar is returned even when the name is unknown, and is then empty. Only containers become
// menus; actions or separators placed directly under the entry are skipped.
QMenuBar* MenuBuilder::createMenuBar(const QByteArray& name, QWidget* window) const
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    bar->setWindowTitle(barOrPaneTitle(QStringLiteral("MenuBar")));
    if (const ActionTree* entry = topLevelMenu(name)) {
        for (const ActionTree& child : entry->children) {
            if (child.item.kind() != ActionItem::Container)
                continue;
            if (QMenu* menu = buildMenu(child, bar))
                bar->addMenu(menu);
        }
    }
    return bar;
}

// One entry can give several bars. A nested container adds nothing to the current bar but makes
// bars of its own, which enter the result during the loop, whereas the current bar is appended
// after it.
QList<QToolBar*> MenuBuilder::createToolBars(const QByteArray& name, QWidget* parent) const
{
    ActionEngine* engine = actionEngineOf(parent);
    const ActionTree* entry = topLevelToolBar(name);
    if (!engine || !kit_ || !kit_->toolBars().children.size())
        return {};
    QList<QToolBar*> result;
    auto* bar = new QToolBar(parent);
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        bar->setIconSize(theme->iconSize(parent));
    // Runs of white space, line breaks included, become one blank in the title.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    bar->setWindowTitle(translatedName(name).replace(blanks, QStringLiteral(" ")));
    bar->setObjectName(QStringLiteral("ToolBar"));
    // The conditional expression yields a temporary copy of the children that lives until the loop
    // ends. Whatever outlasts the loop, such as properties and connections, must therefore hold
    // values and no reference to an item. An unknown name gives an empty loop.
    for (const ActionTree& child : entry ? entry->children : std::vector<ActionTree>()) {
        const ActionItem& item = child.item;
        switch (item.kind()) {
        case ActionItem::Separator:
            bar->addSeparator();
            break;
        case ActionItem::Spacer: {
            auto* spacer = new QWidget(bar);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(spacer)->setVisible(true);
            break;
        }
        case ActionItem::Container:
            result.append(createToolBars(item.name, parent));
            break;
        case ActionItem::Action: {
            // The proxy belongs to the parent and not to the bar or button, so it can outlive
            // both.
            QAction* proxy = engine->createProxyAction(engine->findOrCreateAction(item.name), parent);
            // A menu target with an empty name yields null and ends in the last branch as a plain
            // action.
            QMenu* menu = item.targetIsMenu() ? createMenu(item.target, parent) : nullptr;
            if (menu) {
                auto* button = new QToolButton(bar);
                button->setDefaultAction(proxy);
                button->setMenu(menu);
                // A scripted action has work of its own, so a click runs it and only the arrow
                // opens the menu. Otherwise the whole button opens the menu.
                button->setPopupMode(engine->isScripted(proxy) ? QToolButton::MenuButtonPopup
                                                               : QToolButton::InstantPopup);
                bar->addWidget(button);
            } else if (!item.targetIsMenu() && !item.target.isEmpty()) {
                // A target that is not a menu names another tool-bar entry, shown as a pop-up
                // grid. The checked state of the proxy stands for the open pop-up, and
                // showToolBarPopup reads the two properties back from the button's default action.
                auto* button = new QToolButton(bar);
                button->setDefaultAction(proxy);
                proxy->setCheckable(true);
                proxy->setProperty("Popup", item.target);
                proxy->setProperty("Columns", item.columns());
                const QPointer<QToolButton> guarded(button);
                // The connection keeps a copy of the builder instead of this, because builders are
                // often temporaries, as in install. The button is guarded since the proxy may
                // outlive it.
                const MenuBuilder builder(kit_);
                QObject::connect(proxy, &QAction::triggered, proxy,
                                 [builder, guarded](bool checked) { builder.showToolBarPopup(checked, guarded); });
                bar->addWidget(button);
            } else {
                bar->addAction(proxy);
            }
            break;
        }
        case ActionItem::Label: {
            auto* label = new QLabel(translatedName(item.name), bar);
            // Plain text keeps Qt from reading markup in the configured name.
            label->setTextFormat(Qt::PlainText);
            bar->addWidget(label);
            break;
        }
        case ActionItem::AddressBar:
            // Both an unset factory and one that returns null leave the item out.
            if (addressBarFactory()) {
                if (QWidget* address = addressBarFactory()()) {
                    address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                    bar->addWidget(address);
                }
            }
            break;
        case ActionItem::FilterEdit: {
            auto* filter = new FilterEdit;
            filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(filter);
            break;
        }
        }
    }
    // Separators and embedded widgets count as actions too, so only a bar that received nothing is
    // dropped, for example that of an entry holding nothing but containers.
    if (bar->actions().isEmpty())
        delete bar;
    else
        result.append(bar);
    return result;
}

StatusBar* MenuBuilder::createStatusBar(QWidget* window) const
{
    auto* bar = new StatusBar(window);
    bar->setWindowTitle(barOrPaneTitle(QStringLiteral("StatusBar")));
    if (kit_) {
        CKitConfig* kit = kit_;
        const QPointer<StatusBar> guarded(bar);
        // The items are added once control is back in the event loop, so the caller gets an empty
        // bar at first. The timer is tied to the bar and lapses with it; the kit is held by plain
        // pointer and has to exist until then.
        QTimer::singleShot(0, bar, [guarded, kit] {
            if (guarded)
                fillStatusBar(guarded, kit);
        });
    }
    return bar;
}

void MenuBuilder::fillStatusBar(StatusBar* bar, CKitConfig* kit)
{
    // Painting is held back so that the bar is redrawn once and not after each item.
    bar->setUpdatesEnabled(false);
    for (const QVariant& item : kit->statusBarConfig().toList()) {
        // Entries that are not maps are ignored.
        if (item.userType() == QMetaType::QVariantMap)
            bar->addItem(item.toMap(), -1);
    }
    bar->setUpdatesEnabled(true);
}

// Affects tool bars built from now on; existing ones keep their widgets. An empty function removes
// the factory.
void MenuBuilder::setAddressBarFactory(std::function<QWidget*()> factory)
{
    addressBarFactory() = std::move(factory);
}

void MenuBuilder::install()
{
    KitMenuBuilder::Builder builder;
    builder.createMenu = [](CKitConfig* kit, const QByteArray& name, QWidget* parent) {
        return MenuBuilder(kit).createMenu(name, parent);
    };
    builder.createMenuBar = [](CKitConfig* kit, const QByteArray& name, QWidget* window) {
        return MenuBuilder(kit).createMenuBar(name, window);
    };
    builder.createStatusBar = [](CKitConfig* kit, QWidget* window) { return MenuBuilder(kit).createStatusBar(window); };
    builder.createToolBars = [](CKitConfig* kit, const QByteArray& names, QWidget* parent) {
        QList<QToolBar*> bars;
        // The names come as one list separated by white space: " main  edit " gives the bars of
        // "main", then those of "edit". An empty list still splits into one empty name, hence the
        // check.
        for (const QByteArray& name : names.simplified().split(' ')) {
            if (!name.isEmpty())
                bars.append(MenuBuilder(kit).createToolBars(name, parent));
        }
        return bars;
    };
    KitMenuBuilder::install(builder);
}
