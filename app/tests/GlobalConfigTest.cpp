#include "app/CGlobalConfig.h"
#include "app/KitOptionKey.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

TEST(GlobalConfig, FirstStartCreatesTheDefaultProfile)
{
    TestProfile profile;
    EXPECT_TRUE(globalConfig()->isFirstStart());
    EXPECT_EQ(globalConfig()->profileName(), QByteArray("default.v10"));
    EXPECT_TRUE(QFileInfo(profile.profileFolder()).isDir());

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

TEST(GlobalConfig, KitTextKeysFallBackToGlobalTextKeys)
{
    TestProfile profile;
    profile.writeShipped("global/orvo.config", R"({ "text.fontSize": 11, "b.c.text.d": 1 })");
    profile.reload();
    CGlobalConfig* config = globalConfig();

    EXPECT_EQ(config->value("terminal.text.fontSize"), QVariant(qlonglong(11)));
    EXPECT_FALSE(config->value("a.b.text.d").isValid());
    // The default is returned as the caller gave it, not through the JSON conversion.
    const QVariant missing = config->value("terminal.missing", 12);
    EXPECT_EQ(missing.userType(), QMetaType::Int);

    config->setValue("terminal.text.fontSize", 14);
    EXPECT_EQ(config->value("terminal.text.fontSize"), QVariant(qlonglong(14)));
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
    EXPECT_FALSE(app->setOption("a.same", 3, true));
    EXPECT_EQ(announced.count(), 1);

    EXPECT_TRUE(app->setOption("a.shipped", 3));
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.last().at(0).toByteArray(), QByteArray("a.shipped"));
    EXPECT_EQ(announced.last().at(1), QVariant(3));

    ASSERT_TRUE(globalConfig()->save());
    const QByteArray stored = profile.readUser("user.config");
    EXPECT_FALSE(stored.contains("a.shipped"));
    EXPECT_TRUE(stored.contains("a.same"));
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
    const Case cases[] = {{0, 0}, {5, 300000}, {-2, -120000}, {QVariant(), 0}};
    for (const Case& c : cases) {
        app->setOption("application.lockScreenTimeout", 1, true);
        app->setOption("application.lockScreenTimeout", c.minutes, true);
        // An invalid value is ignored by the handler: the previous one stays.
        EXPECT_EQ(app->lockScreenTimeout(), c.minutes.isValid() ? c.timeout : 60000) << c.minutes.toString().toStdString();
    }
}
