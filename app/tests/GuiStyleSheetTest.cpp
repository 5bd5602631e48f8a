/*
 * Follows a theme's style sheet from its text to what the application ends up with: px lengths are
 * rescaled, placeholders are filled, and colours set on ApplicationPalette reach the application's
 * palette. Plain tests call the text functions and the palette object directly, while the
 * fixture's tests write small themes, switch to them and inspect qApp. Sheet and palette belong to
 * the whole application, so the order of the switches within a test matters: each starts from what
 * the one before left.
 */
#include "app/ApplicationPalette.h"
#include "app/GuiStyleSheet.h"
#include "app/SuperApplication.h"
#include "ThemeTestFixture.h"

#include <QDir>
#include <QScreen>

namespace test_GuiStyleSheetTest {

TEST(GuiStyleSheet, RescalesPixelLengthsThatStandAlone)
{
    // Fractions are kept and not rounded to whole pixels: 14 * 1.25 gives 17.5, while 12 * 1.5 is
    // written as 18 without a decimal part. A minus sign survives, so -2 becomes -2.5.
    const struct {
        const char* sheet;
        double scale;
        const char* expected;
    } cases[] = {
        {"border: 1px;", 1.25, "border: 1.25px;"},
        {"width: 12px;", 1.5, "width: 18px;"},
        {"font-size: 9.5px;", 1.5, "font-size: 14.25px;"},
        {"margin: 14px;", 1.25, "margin: 17.5px;"},
        {"margin: 14px;", 1.75, "margin: 24.5px;"},
        {"margin: 3px;", 2.0, "margin: 6px;"},
        {"margin: 1px 2px 3px;", 2.0, "margin: 2px 4px 6px;"},
        {"left: -2px;", 1.25, "left: -2.5px;"},
        // A "+" length, a zero, a number inside a word and a unit that goes on are kept.
        {"margin: +3px;", 1.25, "margin: +3px;"},
        {"margin: 0px;", 1.25, "margin: 0px;"},
        {"image: a3px;", 1.25, "image: a3px;"},
        {"width: 3pxx;", 2.0, "width: 3pxx;"},
        {"width: 3em;", 2.0, "width: 3em;"},
        // A result that is itself a px number is not scaled again.
        {"width: 10px; height: 20px;", 10.0, "width: 100px; height: 200px;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuiStyleSheet::rescaleLengths(c.sheet, c.scale), QString(c.expected)) << c.sheet << " x" << c.scale;
}

TEST(GuiStyleSheet, FillsEveryPlaceholderCaseSensitively)
{
    const QString sheet = "a { image: url($(AppDir)/x.png); font-family: \"$(SystemFonts)\"; } b { image: url($(AppDir)/y.png); } "
                          "c { image: url($(appdir)/z.png); }";
    EXPECT_EQ(GuiStyleSheet::fillPlaceholders(sheet, "/opt/app", "Menu Sans"),
              QString("a { image: url(/opt/app/x.png); font-family: \"Menu Sans\"; } b { image: url(/opt/app/y.png); } "
                      "c { image: url($(appdir)/z.png); }"));
}

TEST_F(ThemeTest, InstallsTheSheetWithItsPlaceholdersFilled)
{
    writeTheme("plain", "gui.theme", "QLabel { image: url($(AppDir)/a.png); font-family: \"$(SystemFonts)\"; margin: 3px; }");
    ASSERT_FALSE(theme()->setTheme("plain"));
    const QString folder = QDir::fromNativeSeparators(profile_.applicationFolder());
    QString expected = "QLabel { image: url(" + folder + "/a.png); font-family: \"" + QApplication::font("QMenu").family()
        + "\"; margin: 3px; }";
    // The scale depends on the screen the test runs on, so the expected text is rescaled by the
    // same factor, after its placeholders are filled.
    if (theme()->scaleFactor(nullptr) != 1.0)
        expected = GuiStyleSheet::rescaleLengths(expected, theme()->scaleFactor(nullptr));
    EXPECT_EQ(qApp->styleSheet(), expected);
}

TEST_F(ThemeTest, SheetSetsOnlyTheActiveGroupsItNamesAndAThemeWithoutPaletteKeepsIt)
{
    QPalette before = QApplication::palette();
    // An unusual colour in the Disabled group shows whether the theme spills over: setting the
    // window role for all groups at once would turn it into #102030.
    before.setColor(QPalette::Disabled, QPalette::Window, QColor("#abcdef"));
    QApplication::setPalette(before);
    writeTheme("painted", "gui.theme",
               "ApplicationPalette { qproperty-window: #102030; qproperty-windowText: #405060; }\n"
               "QLabel { color: red; }");
    writeTheme("plain", "gui.theme", "QLabel { color: blue; }");

    theme()->setTheme("painted");
    QPalette after = QApplication::palette();
    EXPECT_EQ(after.color(QPalette::Active, QPalette::Window), QColor("#102030"));
    EXPECT_EQ(after.color(QPalette::Active, QPalette::WindowText), QColor("#405060"));
    EXPECT_EQ(after.color(QPalette::Disabled, QPalette::Window), QColor("#abcdef"));
    EXPECT_EQ(after.color(QPalette::Inactive, QPalette::WindowText), before.color(QPalette::Inactive, QPalette::WindowText));

    // A theme without an ApplicationPalette rule does not bring back the colours from before the
    // first switch, so the window colour of "painted" remains.
    EXPECT_TRUE(theme()->setTheme("plain"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor("#102030"));
}

TEST_F(ThemeTest, MissingOrBrokenSheetInstallsWhatItCan)
{
    writeTheme("sheet", "gui.theme", "QLabel { color: red; }");
    writeTheme("nosheet", "scheme.theme", "{}");
    writeTheme("broken", "gui.theme", "ApplicationPalette { qproperty-window: ; QLabel {{{ color: ");
    // A sheet is installed first, so the empty one after the next switch proves that it was taken
    // away, not that there never was any.
    theme()->setTheme("sheet");
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    theme()->setTheme("nosheet");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    theme()->setTheme("broken");
    // A sheet that cannot be parsed does not stop the switch: the theme still becomes the current
    // one.
    EXPECT_EQ(theme()->currentTheme(), QString("broken"));
}

TEST(ApplicationPalette, DeclaresThreeBrushPropertiesPerRole)
{
    ApplicationPalette palette;
    const struct {
        const char* property;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    } cases[] = {
        {"window", QPalette::Active, QPalette::Window},
        {"windowDisabled", QPalette::Disabled, QPalette::Window},
        {"windowTextInactive", QPalette::Inactive, QPalette::WindowText},
        {"placeholderText", QPalette::Active, QPalette::PlaceholderText},
        {"linkVisitedInactive", QPalette::Inactive, QPalette::LinkVisited},
        {"highlightedTextDisabled", QPalette::Disabled, QPalette::HighlightedText},
    };
    EXPECT_FALSE(palette.isChanged());
    for (const auto& c : cases) {
        // setProperty returns true only for a property the class declares. For an unknown name Qt
        // would add a dynamic property and return false, so a missing declaration stops the test
        // here.
        ASSERT_TRUE(palette.setProperty(c.property, QBrush(QColor("#123456")))) << c.property;
        EXPECT_EQ(palette.property(c.property).value<QBrush>().color(), QColor("#123456")) << c.property;
    }
    EXPECT_TRUE(palette.isChanged());
    int brushes = 0;
    // Starting at propertyOffset leaves out the properties inherited from the base classes. With
    // three brushes per role, the 60 expected below stand for 20 roles.
    for (int i = palette.metaObject()->propertyOffset(); i < palette.metaObject()->propertyCount(); ++i)
        brushes += palette.metaObject()->property(i).type() == QVariant::Brush;
    EXPECT_EQ(brushes, 60);
}

} // namespace test_GuiStyleSheetTest
