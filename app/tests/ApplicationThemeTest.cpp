/*
 * Drives the theme object through its public calls and checks what it returns, what the
 * application announces through optionChanged, and what it asks of its colour schemes. Theme
 * folders are written first, then a theme is set, so each test works on files it made itself. The
 * scheme tests swap in a factory whose schemes write to a log held by the fixture, which makes
 * building, loading and destruction countable. The scale tests compare against the logical DPI,
 * and one of them runs again in a process started at scale 2.
 */
#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"
#include "app/ThemeChangeEvent.h"
#include "testing/ScaledRun.h"
#include "testing/TestSupport.h"
#include "ThemeTestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace test_ApplicationThemeTest {

namespace {

// The smallest window the theme can find a screen for.
class TestWindow : public AbstractMainWindow {
public:
    void initialize() override {}
    void addKit(const QString&, bool, const QByteArray&) override {}
    QByteArray saveState(bool) const override { return {}; }
    bool restoreState(uint32_t, const QByteArray&, bool) override { return false; }
    bool focusMode() const override { return false; }
    void setFocusMode(bool) override {}
    void setRestoringFocusMode(bool) override {}
    QVariant variable(const QString&) override { return {}; }
};

// Stands in for the language layer's scheme: records what the theme asks of it.
struct SchemeLog {
    // Counted over all the schemes that share the log, so a rebuild shows as made 2 and destroyed
    // 1.
    int made = 0;
    int destroyed = 0;
    QStringList loaded;
    std::vector<double> spacings;
    std::vector<double> scales;
};

// Keeps a reference to the log, not a copy: the counts stay readable after the scheme is gone, and
// the log has to outlive the scheme.
class RecordingScheme : public ThemeColorScheme {
public:
    explicit RecordingScheme(SchemeLog& log)
        : log_(log)
    {
        ++log_.made;
    }
    ~RecordingScheme() override { ++log_.destroyed; }
    bool load(const QString& path) override
    {
        log_.loaded.append(path);
        // Reports success by the file's presence alone; the content is never parsed, so "{}" is
        // enough for a theme file.
        return QFile::exists(path);
    }
    void setCharSpacing(double spacing) override { log_.spacings.push_back(spacing); }
    bool setZoom(int, bool) override { return false; }
    void setScale(double scale) override { log_.scales.push_back(scale); }

private:
    SchemeLog& log_;
};

// Takes the first argument of each recorded optionChanged, which is the option's key. Order and
// repeats are kept, so a caller can count how often one key was announced.
QList<QByteArray> announcedKeys(const QSignalSpy& spy)
{
    QList<QByteArray> keys;
    for (const QList<QVariant>& call : spy)
        keys.append(call.at(0).toByteArray());
    return keys;
}

} // namespace

TEST_F(ThemeTest, ListsThemeFoldersSortedWithoutDefault)
{
    EXPECT_TRUE(theme()->themes().isEmpty());
    // An empty list is not kept: themes that appear later are found.
    writeTheme("zeta", "gui.theme", "");
    writeTheme("default", "gui.theme", "");
    writeTheme("alpha", "gui.theme", "");
    profile_.writeShipped("global/themes/notes.txt", "not a theme");
    EXPECT_EQ(theme()->themes(), QStringList({"alpha", "zeta"}));
}

TEST_F(ThemeTest, SetThemeReportsOnlyASwitchAwayFromAnEarlierTheme)
{
    writeTheme("a", "gui.theme", "");
    writeTheme("b", "gui.theme", "");
    writeTheme("default", "gui.theme", "");
    QSignalSpy announced(superApp(), &SuperApplication::optionChanged);

    // Start-up asks for "default" when no settings name a theme: nothing happens.
    EXPECT_FALSE(theme()->setTheme("default"));
    EXPECT_TRUE(theme()->currentTheme().isEmpty());
    EXPECT_TRUE(announced.isEmpty());

    // The first theme set from none takes effect but returns false, as there was no earlier theme
    // to switch from.
    EXPECT_FALSE(theme()->setTheme("a"));
    EXPECT_EQ(theme()->currentTheme(), QString("a"));

    // The rows run in order and each starts from the theme the row before left. "default" has a
    // folder here and still leaves "a" in place; only "b", and then "a" again, count as switches.
    const struct {
        const char* name;
        bool switched;
        const char* current;
    } steps[] = {
        {"a", false, "a"}, {"unknown", false, "a"}, {"default", false, "a"}, {"b", true, "b"}, {"a", true, "a"},
    };
    for (const auto& step : steps) {
        // Cleared for each step, so that the announcements checked below belong to this step
        // alone.
        announced.clear();
        EXPECT_EQ(theme()->setTheme(step.name), step.switched) << step.name;
        EXPECT_EQ(theme()->currentTheme(), QString(step.current)) << step.name;
        if (step.switched) {
            EXPECT_TRUE(announcedKeys(announced).contains("application.themeGui")) << step.name;
            EXPECT_TRUE(announcedKeys(announced).contains("application.themeText")) << step.name;
            for (const QList<QVariant>& call : announced)
                EXPECT_EQ(call.at(1).toString(), QString(step.current));
        } else {
            EXPECT_TRUE(announced.isEmpty()) << step.name;
        }
    }
}

TEST_F(ThemeTest, AnnouncingTheCurrentThemeWithForceDoesNotReload)
{
    writeTheme("a", "gui.theme", "QLabel { color: red; }");
    theme()->setTheme("a");
    // Green is a marker that no theme file contains: had the theme been loaded again, the sheet
    // would be back to the red of its gui.theme.
    qApp->setStyleSheet("QLabel { color: green; }");
    superApp()->setOption("application.themeGui", "a", true);
    EXPECT_EQ(qApp->styleSheet(), QString("QLabel { color: green; }"));
}

TEST_F(ThemeTest, RegistersFontsOfDefaultAndTheThemeOnce)
{
    const QString sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const QString mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // Real font files are needed, since a file that is no font must not end up in the registered
    // list, as broken.ttf shows below.
    ASSERT_TRUE(QFile::exists(sans) && QFile::exists(mono)) << "fonts-dejavu-core is not installed";
    writeTheme("default", "fonts/base.ttf", TestSupport::readFile(sans));
    writeTheme("a", "fonts/own.ttf", TestSupport::readFile(mono));
    writeTheme("a", "fonts/broken.ttf", "not a font");
    writeTheme("b", "gui.theme", "");

    theme()->setTheme("a");
    const QStringList registered = ApplicationTheme::registeredFontFiles();
    EXPECT_TRUE(registered.contains(QFileInfo(themesFolder() + "default/fonts/base.ttf").absoluteFilePath()));
    EXPECT_TRUE(registered.contains(QFileInfo(themesFolder() + "a/fonts/own.ttf").absoluteFilePath()));
    EXPECT_FALSE(registered.contains(QFileInfo(themesFolder() + "a/fonts/broken.ttf").absoluteFilePath()));

    theme()->setTheme("b");
    // "b" has no fonts of its own and those of "default" are registered already, so the count
    // stays the same. It would grow if the fonts of "default" were added at each switch, and
    // shrink if those of "a" were dropped.
    EXPECT_EQ(ApplicationTheme::registeredFontFiles().size(), registered.size());
}

TEST(ThemeScale, FollowsTheLogicalDpi)
{
    // 96 DPI is scale 1 with icons of 16. At 120 DPI the scale is 120 / 96 = 1.25 and the icon
    // side 16 * 1.25 = 20.
    const struct {
        double dpi;
        double scale;
        int icon;
    } cases[] = {{96.0, 1.0, 16}, {120.0, 1.25, 20}, {144.0, 1.5, 24}, {168.0, 1.75, 28}};
    for (const auto& c : cases) {
        const double scale = ApplicationTheme::screenScale(c.dpi);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.dpi;
        EXPECT_EQ(ApplicationTheme::iconSide(scale), c.icon) << c.dpi;
    }
}

// The toolkit scales every logical length and font by the device pixel ratio
// itself (QT_SCALE_FACTOR=2 leaves the logical DPI as it was): the theme's
// own scale stays that of the logical DPI, or lengths and icons grew twice
// over and the window no longer fitted the screen.
TEST(ThemeScale, AtTwiceTheScaleTheThemeDoesNotScaleAgain)
{
    const TestSupport::ScaledRun run = TestSupport::runAtScale(QStringLiteral("ThemeScaledTwice.*"), "2");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A skipped test also exits with 0, but is then reported as 0 tests passed. The text therefore
    // proves that the test really ran, and it holds only while ThemeScaledTwice has a single test.
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

// A suite name of its own lets the filter in ThemeScale pick this test and nothing else.
class ThemeScaledTwice : public ThemeTest {};

TEST_F(ThemeScaledTwice, LengthsAndIconsFollowTheLogicalDpi)
{
    // In an ordinary run the device pixel ratio is not the one the test is about, so it does
    // nothing there.
    if (!TestSupport::runsAtScale("2"))
        GTEST_SKIP() << "started at scale 2 by ThemeScale";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), 2.0);
    // With a logical DPI of 96 this is 1.0 although the pixel ratio is 2, and the icons below are
    // 16 wide, not 32.
    const double scale = screen->logicalDotsPerInch() / 96.0;
    EXPECT_DOUBLE_EQ(theme()->scaleFactor(nullptr), scale);
    TestWindow window;
    EXPECT_EQ(theme()->iconSize(&window), QSize(int(16 * scale), int(16 * scale)));
}

TEST_F(ThemeTest, WidgetsScaleByTheirWindowsScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double expected = ApplicationTheme::screenScale(screen->logicalDotsPerInch());
    TestWindow window;
    QWidget child(&window);
    // A top-level widget that is no main window; it is expected to get the same scale as a child
    // of one, and so is a null widget.
    QWidget loose;
    EXPECT_DOUBLE_EQ(theme()->scaleFactor(nullptr), expected);
    EXPECT_DOUBLE_EQ(theme()->scaled(&child, 10.0), 10.0 * expected);
    EXPECT_DOUBLE_EQ(theme()->scaled(&loose, 10.0), 10.0 * expected);
    const int side = ApplicationTheme::iconSide(expected);
    EXPECT_EQ(theme()->iconSize(&child), QSize(side, side));
}

class SchemeTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        // Every scheme the factory makes reports to the fixture's one log, whichever window it was
        // made for.
        theme()->setColorSchemeFactory(
            [this](AbstractMainWindow*) { return std::make_unique<RecordingScheme>(log); });
    }

    SchemeLog log;
};

TEST_F(SchemeTest, WindowsOnOneScreenShareItsScheme)
{
    writeTheme("a", "scheme.theme", "{}");
    theme()->setTheme("a");
    TestWindow first;
    TestWindow second;
    ThemeColorScheme* scheme = theme()->colorScheme(&first);
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(theme()->colorScheme(&second), scheme);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.loaded.value(0), themesFolder() + "a/scheme.theme");
    // One entry means that the scale was set once, when the scheme was made, and not again for the
    // second window.
    ASSERT_EQ(log.scales.size(), 1u);
    EXPECT_DOUBLE_EQ(log.scales[0], theme()->scaleFactor(nullptr));
}

TEST_F(SchemeTest, NoFactoryGivesNoScheme)
{
    // Takes the place of the factory that SetUp installed.
    theme()->setColorSchemeFactory(nullptr);
    TestWindow window;
    EXPECT_EQ(theme()->colorScheme(&window), nullptr);
}

TEST_F(SchemeTest, CharSpacingWithinRangeReachesEverySchemeWithoutReload)
{
    TestWindow window;
    ASSERT_NE(theme()->colorScheme(&window), nullptr);
    // Drops what was recorded while the scheme was being built, so that only the option changes
    // below count.
    log.spacings.clear();

    // 2.5 is out of range and does not reach the scheme; 1.5 does, and the scheme made at the
    // start is still the one in use.
    superApp()->setOption("text.charSpaceFactor", 2.5);
    EXPECT_TRUE(log.spacings.empty());
    superApp()->setOption("text.charSpaceFactor", 1.5);
    ASSERT_EQ(log.spacings.size(), 1u);
    EXPECT_DOUBLE_EQ(log.spacings[0], 1.5);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.destroyed, 0);
}

TEST_F(SchemeTest, FontSettingsReloadTheSchemes)
{
    TestWindow window;
    ThemeColorScheme* before = theme()->colorScheme(&window);
    ASSERT_NE(before, nullptr);
    QSignalSpy announced(superApp(), &SuperApplication::optionChanged);
    superApp()->setOption("text.fontSize", 13);
    // The old scheme is gone by the time setOption returns, so the pointer taken before must not
    // be used any more.
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_TRUE(announcedKeys(announced).contains("application.themeText"));
    ASSERT_NE(theme()->colorScheme(&window), nullptr);
    // The count is compared and not the pointer, because a new scheme may be allocated at the
    // address of the old one.
    EXPECT_EQ(log.made, 2);
}

TEST_F(SchemeTest, ScreenChangeRebuildsItsSchemeOnceAfterTheEventLoopRuns)
{
    TestWindow window;
    ThemeColorScheme* before = theme()->colorScheme(&window);
    ASSERT_NE(before, nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    QSignalSpy announced(superApp(), &SuperApplication::optionChanged);

    // The signals are emitted by hand with the screen's present values, so the notice alone must
    // cause the rebuild. Two of them arrive in a row and may lead to one rebuild only.
    Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    // Still the old scheme until the event loop has run.
    EXPECT_EQ(theme()->colorScheme(&window), before);
    EXPECT_EQ(log.destroyed, 0);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.destroyed == 1; }));
    // Both notices together give one announcement per key; a rebuild for each signal would give
    // two.
    EXPECT_EQ(announcedKeys(announced).count("application.themeText"), 1);
    EXPECT_EQ(announcedKeys(announced).count("application.themeGui"), 1);
    ASSERT_NE(theme()->colorScheme(&window), nullptr);
    EXPECT_EQ(log.made, 2);
}

TEST(ThemeChangeEvent, HasItsOwnEventType)
{
    ThemeChangeEvent event;
    // The number is fixed, and lies in the range Qt leaves to applications, which starts at 1000.
    EXPECT_EQ(int(event.type()), 11001);
    TestWindow window;
    QWidget child(&window);
    EXPECT_EQ(mainWindowOf(&child), &window);
    EXPECT_EQ(mainWindowOf(nullptr), nullptr);
}

} // namespace test_ApplicationThemeTest
