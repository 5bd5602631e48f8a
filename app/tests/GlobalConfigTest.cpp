/*
 * Checks how settings are found, changed, saved and announced, using a test profile whose files
 * are written first and then read in by reload(). Values go in and out through globalConfig() and
 * superApp(), which work on the same settings, so an option set through one is visible through the
 * other. Results are checked in memory as well as on disk, down to the file modes. Failing writes
 * are provoked by folders that stand where files belong, and a prompt handler takes the place of
 * the message box.
 */
#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/KitOptionKey.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <string>

#include <sys/stat.h>

namespace test_GlobalConfigTest {

namespace {

// Counts the boxes that would have been shown, and looks at the settings while
// one is up, as anything running in a box's event loop may.
class SettingsReadingPrompt {
public:
    SettingsReadingPrompt()
    {
        // The handler captures this, so the object must outlive every prompt; the destructor
        // therefore takes the handler away again.
        MessagePrompt::setHandler([this](const MessagePromptRequest&) {
            ++shown;
            // Stays true once set, so a later box shown without the lock cannot hide an earlier
            // one shown under it.
            lockedWhileShown = lockedWhileShown || globalConfig()->configLock().isLocked();
            // With the lock still held this read would spin for ever.
            if (!globalConfig()->configLock().isLocked())
                readWhileShown = globalConfig()->value("a.b");
            return Tovik::OkButton;
        });
    }
    ~SettingsReadingPrompt() { MessagePrompt::setHandler({}); }

    int shown = 0;
    bool lockedWhileShown = false;
    QVariant readWhileShown;
};

// A folder in the place of each file that is written at quit: no write can succeed.
void blockProfileFiles(const TestProfile& profile)
{
    QDir().mkpath(profile.profileFolder() + "/user.config");
    QDir().mkpath(profile.profileFolder() + "/global/reopen.history");
}

} // namespace

TEST(GlobalConfig, FirstStartCreatesTheDefaultProfile)
{
    TestProfile profile;
    EXPECT_TRUE(globalConfig()->isFirstStart());
    EXPECT_EQ(globalConfig()->profileName(), QByteArray("default.v10"));
    EXPECT_TRUE(QFileInfo(profile.profileFolder()).isDir());

    // The first load left a profile folder behind, and finding it is what ends the first start.
    profile.reload();
    EXPECT_FALSE(globalConfig()->isFirstStart());
}

TEST(GlobalConfig, AnEmptyProfilesFolderMadeAheadIsAFirstStartToo)
{
    TestProfile profile;
    // Constructing the profile has already loaded it once and made its folder, so everything is
    // cleared to leave the reload an empty profiles folder.
    ASSERT_TRUE(QDir(profile.profilesFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(profile.profilesFolder()));
    profile.reload();
    EXPECT_TRUE(globalConfig()->isFirstStart());
    EXPECT_TRUE(QFileInfo(profile.profileFolder()).isDir());

    // A folder that holds a profile is kept as it is, however little it holds.
    ASSERT_TRUE(QDir(profile.profileFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(profile.profilesFolder() + "work"));
    profile.reload();
    EXPECT_FALSE(globalConfig()->isFirstStart());
}

TEST(GlobalConfig, ProfilesConfigNamesTheProfile)
{
    TestProfile profile;
    TestSupport::writeFile(profile.profilesFolder() + "profiles.config", R"({ "default": "work" })");
    TestSupport::writeFile(profile.profilesFolder() + "work/user.config", R"({ "a.b": "from work" })");
    profile.reload();
    EXPECT_EQ(globalConfig()->profileName(), QByteArray("work"));
    EXPECT_EQ(globalConfig()->value("a.b"), QVariant("from work"));
    EXPECT_EQ(globalConfig()->userFilePath("user.config"), profile.profilesFolder() + "work/user.config");
}

TEST(GlobalConfig, AProfileNameThatLeavesTheProfilesFolderIsRefusedAndSaid)
{
    TestProfile profile;
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name.
    const std::string longName = "\"" + std::string(300, 'n') + "\"";
    // The last row guards against too strict a check: dots, a space and parentheses inside a plain
    // name are accepted. Its raw string needs the delimiter x because the text itself contains a
    // parenthesis followed by a quote, which would end a plain one.
    const struct {
        const char* json; // the member "default" as written in the file
        bool refused;
    } cases[] = {
        {R"("../../../../tmp/ardvane-escape")", true},
        {R"("..")", true},
        {R"(".")", true},
        {R"("work/../../escape")", true},
        {R"("/tmp/ardvane-escape")", true},
        {R"("a\\b")", true},
        {R"("a\u0000b")", true},
        {longName.c_str(), true},
        {R"x("work.v2 (old)")x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const QByteArray json = QByteArray(R"({ "default": )") + c.json + " }";
        TestSupport::writeFile(profile.profilesFolder() + "profiles.config", json);
        profile.reload();
        // Taking the message also clears it, so it is kept here for the checks below, and the
        // second take finds nothing.
        const QString told = globalConfig()->takeProfileNameMessage();
        if (!c.refused) {
            EXPECT_EQ(globalConfig()->profileName(), QByteArray("work.v2 (old)"));
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        EXPECT_EQ(globalConfig()->profileName(), QByteArray("default.v10"));
        EXPECT_EQ(globalConfig()->userFilePath("user.config"), profile.profileFolder() + "/user.config");
        EXPECT_TRUE(told.contains("was refused")) << told.toStdString();
        EXPECT_LT(told.size(), 400) << "a long name is cut for the message";
        EXPECT_TRUE(globalConfig()->takeProfileNameMessage().isEmpty()) << "told once";
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/ardvane-escape"));
    // Seen from the profiles folder, work/../../escape would land right beside it, at ../escape.
    EXPECT_FALSE(QFileInfo::exists(profile.profilesFolder() + "../escape"));
}

TEST(GlobalConfig, KitTextKeysFallBackToGlobalTextKeys)
{
    TestProfile profile;
    // Every key that a wrong fallback could read holds a value of its own.
    profile.writeShipped("global/orvo.config",
                         R"({ "text.fontSize": 11, "fontSize": 21, "b.text.d": 1, "text.d": 2, "d": 3 })");
    profile.reload();
    CGlobalConfig* config = globalConfig();

    // Without a value of its own the kit's key loses its first word, and text.fontSize gives 11.
    // Had only the last word been kept, the answer would be 21.
    EXPECT_EQ(config->value("terminal.text.fontSize"), QVariant(qlonglong(11)));
    // Only the first word goes, and only when "text." follows right after it.
    EXPECT_FALSE(config->value("a.b.text.d").isValid());
    // The default is returned as the caller gave it, not through the JSON conversion.
    const QVariant missing = config->value("terminal.missing", 12);
    // The 12 was passed as an int and comes back as one, whereas numbers read from the JSON files
    // come back as 64-bit values.
    EXPECT_EQ(missing.userType(), QMetaType::Int);

    // A value stored under the kit's key hides the global one from then on but leaves it at 11.
    config->setValue("terminal.text.fontSize", 14);
    EXPECT_EQ(config->value("terminal.text.fontSize"), QVariant(qlonglong(14)));
    EXPECT_EQ(config->value("text.fontSize"), QVariant(qlonglong(11)));
    EXPECT_FALSE(config->value("text.missing").isValid());
}

TEST(GlobalConfig, SetOptionWritesOnlyChangesAndAnnounces)
{
    TestProfile profile;
    profile.writeShipped("global/orvo.config", R"({ "a.shipped": 3 })");
    profile.writeUser("user.config", R"({ "a.shipped": 5, "a.same": 3 })");
    profile.reload();
    SuperApplication* app = superApp();
    QSignalSpy announced(app, &SuperApplication::optionChanged);

    EXPECT_FALSE(app->setOption("a.same", 3)); // int 3 equals the stored 64-bit 3
    EXPECT_EQ(announced.count(), 0);
    // The third argument forces the announcement even for an equal value; the return value still
    // tells only whether something changed.
    EXPECT_FALSE(app->setOption("a.same", 3, true));
    EXPECT_EQ(announced.count(), 1);

    // Going from 5 back to the shipped 3 is a change and is announced. A value equal to the
    // shipped one is then left out of user.config when saving, while a.same, which has no shipped
    // value, stays in.
    EXPECT_TRUE(app->setOption("a.shipped", 3));
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.last().at(0).toByteArray(), QByteArray("a.shipped"));
    EXPECT_EQ(announced.last().at(1), QVariant(3));

    ASSERT_TRUE(globalConfig()->save());
    const QByteArray stored = profile.readUser("user.config");
    EXPECT_FALSE(stored.contains("a.shipped"));
    EXPECT_TRUE(stored.contains("a.same"));
}

TEST(GlobalConfig, FailedSaveIsShownOnlyAfterTheConfigLockIsReleased)
{
    TestProfile profile;
    blockProfileFiles(profile);
    profile.reload();
    globalConfig()->setValue("a.b", 1);
    SettingsReadingPrompt prompt;

    EXPECT_FALSE(globalConfig()->saveSettings());
    EXPECT_FALSE(globalConfig()->save());
    EXPECT_EQ(prompt.shown, 2);
    // If the lock had been held, the handler would have skipped its read and left the value
    // invalid, so the check after this one also shows that reading worked while the box was up.
    EXPECT_FALSE(prompt.lockedWhileShown);
    EXPECT_EQ(prompt.readWhileShown, QVariant(qlonglong(1)));
}

TEST(GlobalConfig, FailedSaveAtQuitIsLoggedWithoutABox)
{
    TestProfile profile;
    blockProfileFiles(profile);
    profile.reload();
    globalConfig()->setValue("a.b", 1);
    SettingsReadingPrompt prompt;

    testing::internal::CaptureStderr();
    superApp()->onAboutToQuit();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompt.shown, 0);
    // Both blocked files have to be named, so failing to write the first must not keep the second
    // from being tried.
    EXPECT_NE(errors.find("user.config"), std::string::npos) << errors;
    EXPECT_NE(errors.find("reopen.history"), std::string::npos) << errors;
}

TEST(GlobalConfig, ProfileFoldersAndFilesAreTheUsersAlone)
{
    // The usual mask would leave everything readable by all.
    const mode_t previousMask = ::umask(022);
    // Constructed under the lax mask, so the folders made by its first load are put to the test as
    // well.
    TestProfile profile;
    // Written before by a version that left it readable by all.
    profile.writeUser("user.variables", "{}");
    // The file exists before the save, so a mode given only at creation would leave it readable;
    // saving has to tighten it.
    QFile::setPermissions(profile.profileFolder() + "/user.variables",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    profile.reload();
    globalConfig()->setValue("a.b", 1);
    globalConfig()->setVariable("Name", "value");
    // The outcomes are kept and asserted only once the mask is restored, because a failing ASSERT
    // leaves the test at once.
    const bool saved = globalConfig()->save();
    const bool historyWritten = superApp()->writeReopenHistory();
    // Opening the log once creates the terminal/logs/debug folder that the table below looks for.
    setDebugLogEnabled(true);
    setDebugLogEnabled(false);
    ::umask(previousMask);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(historyWritten);

    struct Case {
        QString path;
        mode_t mode;
    };
    const QString folder = profile.profileFolder();
    const Case cases[] = {
        {profile.profilesFolder(), 0700},
        {folder, 0700},
        {folder + "/user.config", 0600},
        {folder + "/user.variables", 0600},
        {folder + "/global", 0700},
        {folder + "/global/reopen.history", 0600},
        {folder + "/terminal", 0700},
        {folder + "/terminal/logs/debug", 0700},
    };
    for (const Case& c : cases) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &info), 0) << c.path.toStdString();
        // The mask drops the file type bits, so folders and files compare by their permissions
        // alone.
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.path.toStdString();
    }
}

TEST(GlobalConfig, KitScopingFollowsTheGlobalTextKey)
{
    TestProfile profile;
    profile.writeUser("user.config", R"({ "text.tabWidth": 4 })");
    profile.reload();
    SuperApplication* app = superApp();

    const QByteArray scoped = scopeKitOptionKey("Editor", "text.tabWidth");
    EXPECT_EQ(scoped, QByteArray("editor.text.tabWidth"));
    // Setting the value the kit already shows stores nothing.
    EXPECT_FALSE(app->setOption(scoped, 4));
    EXPECT_TRUE(app->setOption(scoped, 8));
    // The editor now has its own 8, while the terminal still falls back to the global 4.
    EXPECT_EQ(globalConfig()->value("editor.text.tabWidth"), QVariant(qlonglong(8)));
    EXPECT_EQ(globalConfig()->value("terminal.text.tabWidth"), QVariant(qlonglong(4)));
}

TEST(KitOptionKey, ScopesKitAndTextKeys)
{
    struct Case {
        const char* kit;
        const char* key;
        const char* scoped;
    };
    // A leading "kit." is replaced by the kit's name in lower case, and text.wrapMode gets that
    // name put in front, but text.fontSize stays shared by the kits. Keys that merely resemble
    // these, such as kitchen.x and a.kit.x, come back as they are.
    const Case cases[] = {
        {"Terminal", "kit.startupSessions", "terminal.startupSessions"},
        {"Editor", "text.wrapMode", "editor.text.wrapMode"},
        {"Editor", "text.fontSize", "text.fontSize"},
        {"Terminal", "Text.fontSize", "Text.fontSize"},
        {"Terminal", "kitchen.x", "kitchen.x"},
        {"Terminal", "a.kit.x", "a.kit.x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scopeKitOptionKey(c.kit, c.key), QByteArray(c.scoped)) << c.key;
}

TEST(GlobalConfig, SortsNaturally)
{
    // Digits compare as whole numbers and case is set aside; by character codes the order would be
    // Item2, item1, item10.
    QStringList names{"item10", "Item2", "item1"};
    CGlobalConfig::sortNaturally(names);
    EXPECT_EQ(names, (QStringList{"item1", "Item2", "item10"}));
}

TEST(Application, ApplicationSettingHandlers)
{
    TestProfile profile;
    SuperApplication* app = superApp();
    struct Case {
        QVariant minutes;
        int64_t timeout;
    };
    // Minutes become milliseconds, so 5 gives 5 * 60 * 1000 = 300000, and a negative number keeps
    // its sign.
    const Case cases[] = {{0, 0}, {5, 300000}, {-2, -120000}, {QVariant(), 0}};
    for (const Case& c : cases) {
        // Every round starts from one minute, or 60000 ms. That gives the invalid value a known
        // setting to leave in place; otherwise its row would see the timeout of the row before.
        app->setOption("application.lockScreenTimeout", 1, true);
        app->setOption("application.lockScreenTimeout", c.minutes, true);
        // An invalid value is ignored by the handler: the previous one stays.
        EXPECT_EQ(app->lockScreenTimeout(), c.minutes.isValid() ? c.timeout : 60000) << c.minutes.toString().toStdString();
    }
}

} // namespace test_GlobalConfigTest
