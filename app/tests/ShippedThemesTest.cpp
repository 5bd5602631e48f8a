/*
 * Runs the theme code against the themes the build ships instead of the fixture's own folder.
 * SetUp() points the application folder at the shipped files, and each test then goes through the
 * themes, installing them or reading their files to check style sheets, palettes, schemes and
 * icons. Style sheet complaints reach the tests only through Qt's message handler, which gathers
 * them in a list shared by the file.
 */
#include "app/AppPaths.h"
#include "app/JsonFile.h"
#include "app/SvgText.h"
#include "testing/TestSupport.h"
#include "ThemeTestFixture.h"

#include <QDir>
#include <QSvgRenderer>

#include <json/value.h>

namespace test_ShippedThemesTest {

namespace {

// Lives outside the tests because Qt takes a plain function as message handler, which cannot carry
// a list of its own.
QStringList styleSheetWarnings;

// While installed, this replaces the previous handler, so messages that do not mention a style
// sheet are dropped.
void collectStyleSheetWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains("stylesheet", Qt::CaseInsensitive) || message.contains("style sheet", Qt::CaseInsensitive))
        styleSheetWarnings.append(message);
}

} // namespace

// The themes as the build ships them beside the program.
class ShippedThemesTest : public ThemeTest {
protected:
    // The base set-up runs first, so that the folder set here is the one that stays. The
    // application folder is two levels above the themes: "x/global/themes/../.." is cleaned to
    // "x".
    void SetUp() override
    {
        ThemeTest::SetUp();
        const QString themes = TestSupport::shippedPath("global/themes");
        ASSERT_FALSE(themes.isEmpty());
        AppPaths::setApplicationFolder(QDir::cleanPath(themes + "/../.."));
    }
    // Puts back the folder of the fixture's profile, so the shipped one does not stay in force for
    // later tests.
    void TearDown() override
    {
        ThemeTest::TearDown();
        AppPaths::setApplicationFolder(profile_.applicationFolder());
    }

    static QStringList idsOf(const QString& path)
    {
        return SvgText::elementIds(TestSupport::readFile(path));
    }
};

TEST_F(ShippedThemesTest, SettingsNameASelectableTheme)
{
    Json::Value settings;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath("global/orvo.config"), settings));
    const QString named = QString::fromStdString(settings["application.themeGui"].asString());
    // "default" is not offered for selection, though it has theme files that other tests here
    // read.
    EXPECT_EQ(theme()->themes(), QStringList({"dark", "light"}));
    EXPECT_TRUE(theme()->themes().contains(named)) << named.toStdString();
}

TEST_F(ShippedThemesTest, EveryThemeInstallsItsSheetPaletteAndSchemeCleanly)
{
    const QtMessageHandler previous = qInstallMessageHandler(collectStyleSheetWarnings);
    styleSheetWarnings.clear();
    // Starts invalid, so the first theme's colour always differs from it; after that each theme is
    // compared with the one before.
    QColor windowColour;
    for (const QString& name : theme()->themes()) {
        theme()->setTheme(name);
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << name.toStdString();
        EXPECT_FALSE(qApp->styleSheet().contains("$(")) << name.toStdString();
        // Each theme sets its own window colour.
        EXPECT_NE(QApplication::palette().color(QPalette::Window), windowColour) << name.toStdString();
        windowColour = QApplication::palette().color(QPalette::Window);
        // Style sheets are parsed when a widget is polished.
        QWidget probe;
        // Polishing must happen while the collecting handler is installed, or a fault in the sheet
        // would go unnoticed.
        probe.ensurePolished();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(styleSheetWarnings.isEmpty()) << styleSheetWarnings.join('\n').toStdString();

    // Adds "default", which the loop over the selectable themes leaves out.
    for (const QString& name : QStringList({"default", "light", "dark"})) {
        Json::Value scheme;
        ASSERT_TRUE(readJsonFile(theme()->themeFilePath(name, "scheme.theme"), scheme)) << name.toStdString();
        EXPECT_TRUE(scheme["styles"].isArray());
        EXPECT_TRUE(scheme["scopes"].isArray());
        EXPECT_EQ(scheme["styles"][0]["name"].asString(), "text.default");
    }
}

TEST_F(ShippedThemesTest, ThemedIconGroupsHaveEveryIconOfTheBase)
{
    // A theme's group file replaces the base's whole file, so an id it lacks
    // would leave that icon empty in the theme.
    const QString base = theme()->themeFilePath("default", "images/");
    const QStringList groups = QDir(base).entryList({"*.svg"}, QDir::Files);
    ASSERT_FALSE(groups.isEmpty());
    for (const QString& name : theme()->themes()) {
        for (const QString& group : groups) {
            const QString file = theme()->themeFilePath(name, "images/" + group);
            // A theme need not bring its own file for a group.
            if (!QFile::exists(file))
                continue;
            // Compares the whole lists, so an id the base does not have fails as well as a missing
            // one.
            EXPECT_EQ(idsOf(file), idsOf(base + group)) << (name + '/' + group).toStdString();
        }
    }
    for (const QString& group : groups) {
        QSvgRenderer renderer(base + group);
        ASSERT_TRUE(renderer.isValid()) << group.toStdString();
        // The ids come from reading the file's text; this makes sure that the renderer finds each
        // of them too.
        for (const QString& id : idsOf(base + group))
            EXPECT_TRUE(renderer.elementExists(id)) << (group + "::" + id).toStdString();
    }
    theme()->setTheme("dark");
    const QPixmap close = theme()->icon("tovik::close").pixmap(QSize(24, 24));
    EXPECT_FALSE(close.isNull());
    EXPECT_FALSE(theme()->icon("session::terminal").isNull());
}

// Beside the group button the add-tab button is read by its icon alone: a
// plain plus, the same seen mirrored either way or turned a quarter, never a
// letter with marks that reads as a font-size control.
TEST_F(ShippedThemesTest, TheAddTabIconIsAPlainPlus)
{
    for (const QString& name : theme()->themes()) {
        theme()->setTheme(name);
        const QImage icon = theme()->icon("tovik::addTab").pixmap(QSize(24, 24)).toImage();
        // Stops here on another size, since the loops below read pixels up to 23, 23.
        ASSERT_EQ(icon.size(), QSize(24, 24)) << name.toStdString();
        // Counts a pixel as ink only when it is more than half opaque, so faint smoothing at the
        // edges does not matter.
        const auto inked = [&icon](int x, int y) { return qAlpha(icon.pixel(x, y)) > 128; };
        int ink = 0;
        int asymmetric = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                ink += inked(x, y) ? 1 : 0;
                // Compares each pixel with its left-right mirror, its top-bottom mirror and its
                // swap across the diagonal: (5, 11) with (18, 11), (5, 12) and (11, 5). Together
                // these also cover a quarter turn.
                asymmetric += inked(x, y) != inked(23 - x, y) || inked(x, y) != inked(x, 23 - y) ||
                                      inked(x, y) != inked(y, x)
                                  ? 1
                                  : 0;
            }
        }
        // With 24 pixels a side the middle falls between 11 and 12. This and the ink count are
        // needed because an empty image would be symmetric too.
        EXPECT_TRUE(inked(11, 11) && inked(12, 12)) << name.toStdString();
        EXPECT_GT(ink, 30) << name.toStdString();
        EXPECT_EQ(asymmetric, 0) << name.toStdString();
    }
}

} // namespace test_ShippedThemesTest
