// What the editor's window says with its shipped menus: theme names spelt as
// names, terminals offered where windows are, and a title that names no view
// of another kit.
#include "ShippedEditorWindow.h"

#include "app/ApplicationTheme.h"
#include "kit/ActionEngine.h"

#include <QMenu>
#include <QMenuBar>

namespace test_EditorWindowTextsTest {

class EditorWindowTextsTest : public ShippedEditorWindow {
protected:
    void SetUp() override
    {
        // The theme files and orvo.config have to be in the profile before the base SetUp runs,
        // because that reloads the profile and opens the window.
        ASSERT_TRUE(profile_.copyShipped(QStringLiteral("global/themes")));
        ASSERT_TRUE(profile_.copyShipped(QStringLiteral("global/orvo.config")));
        ShippedEditorWindow::SetUp();
    }

    // A null parent means the window's menu bar. The title is compared as written, mnemonic
    // included ("T&heme", not "Theme"), and null comes back when no entry with a submenu bears it.
    QMenu* menuNamed(QMenu* parent, const QString& title) const
    {
        const QList<QAction*> entries = parent ? parent->actions() : window_->findChild<QMenuBar*>()->actions();
        for (QAction* entry : entries) {
            if (entry->menu() && entry->text() == title)
                return entry->menu();
        }
        return nullptr;
    }

    // Emits aboutToShow, which Qt sends before a menu opens, so entries filled in at that moment
    // are there without a popup. The text is cut at the first tab: "Copy\tCtrl+C" would give
    // "Copy". The menu must not be null.
    static QStringList entries(QMenu* menu)
    {
        Q_EMIT menu->aboutToShow();
        QStringList texts;
        for (QAction* entry : menu->actions()) {
            if (!entry->isSeparator() && entry->isVisible())
                texts.append(entry->text().section(QLatin1Char('\t'), 0, 0));
        }
        return texts;
    }
};

TEST_F(EditorWindowTextsTest, ThemeNamesAreCapitalisedAndChoosingOneSetsItsName)
{
    QMenu* view = menuNamed(nullptr, QStringLiteral("&View"));
    ASSERT_NE(view, nullptr);
    QMenu* themes = menuNamed(view, QStringLiteral("T&heme"));
    ASSERT_NE(themes, nullptr);
    // Set before the menu is read, so that the check marks have a known state: Dark checked, Light
    // not.
    app()->setTheme(QStringLiteral("dark"));
    const QStringList names = entries(themes);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        EXPECT_TRUE(name.at(0).isUpper()) << name.toStdString();
    EXPECT_EQ(names, (QStringList{"Dark", "Light"}));
    QAction* light = nullptr;
    for (QAction* entry : themes->actions()) {
        EXPECT_EQ(entry->isChecked(), entry->text() == QLatin1String("Dark")) << entry->text().toStdString();
        light = entry->text() == QLatin1String("Light") ? entry : light;
    }
    ASSERT_NE(light, nullptr);
    light->trigger();
    EXPECT_EQ(app()->theme(), "light");
    // The theme object is shared by the process, so a choice left in it would reach later tests.
    ApplicationTheme::instance()->reset();
}

TEST_F(EditorWindowTextsTest, TerminalsAreOfferedInTheWindowMenuNotTheViewMenu)
{
    const QString terminals = QStringLiteral("Opened and Recent &Terminals...");
    EXPECT_FALSE(entries(menuNamed(nullptr, QStringLiteral("&View"))).contains(terminals));
    EXPECT_TRUE(entries(menuNamed(nullptr, QStringLiteral("&Window"))).contains(terminals));
}

// The title names the focused view; a kit shown with no view names none.
TEST_F(EditorWindowTextsTest, AKitWithNoViewLeavesNoOtherViewsTitle)
{
    TextEdit* edit = openFocused();
    ASSERT_NE(edit, nullptr);
    // Waiting for a title that names a view first gives the last check its meaning: a title that
    // was the bare application name all along would pass it too.
    ASSERT_TRUE(TestSupport::waitUntil([this] { return main_->windowTitle().endsWith(QStringLiteral(" - ") + QApplication::applicationName()); }))
        << main_->windowTitle().toStdString();
    main_->addKit(QStringLiteral("Editor"), false, QByteArray());
    ASSERT_EQ(main_->kitCount(), 2);
    // Index 1 is the kit just added, in which no view was opened.
    ASSERT_TRUE(main_->setActiveKitIndex(1));
    EXPECT_TRUE(TestSupport::waitUntil([this] { return main_->windowTitle() == QApplication::applicationName(); }))
        << main_->windowTitle().toStdString();
}

} // namespace test_EditorWindowTextsTest
