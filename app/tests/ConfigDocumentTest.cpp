#include "app/ConfigDocument.h"
#include "app/JsonFile.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_ConfigDocumentTest {

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

constexpr uid_t kNobody = 65534;

// Runs work as it stands, or as root in a child that has become an
// unprivileged user first; returns what work returned, or why it could not run.
std::string runUnprivileged(const std::function<std::string()>& work)
{
    if (::geteuid() != 0)
        return work();
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const std::string result = work();
        const bool written = ::write(channel[1], result.data(), result.size()) == ssize_t(result.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, size_t(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the unprivileged child failed with status " + std::to_string(status);
    return result;
}

class ConfigDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        shipped = dir.filePath("orvo.config");
        user = dir.filePath("profile/user.config");
        writeFile(shipped, R"({
            // shipped defaults
            "a.shipped": 3,
            "a.real": 1,
            /* a block comment */ "a.list": [1, 2],
            "a.text": "shipped"
        })");
        document.setSystemPath(shipped);
        document.setUserPath(user);
    }

    QVariantMap userMap() const
    {
        Json::Value root;
        readJsonFile(user, root);
        return variantFromJson(root).toMap();
    }

    TestProfile profile; // the diagnostic log of the damaged-file case goes here
    QTemporaryDir dir;
    QString shipped;
    QString user;
    ConfigDocument document;
};

} // namespace

TEST_F(ConfigDocumentTest, LooksThroughUserShippedAndBuiltInLayers)
{
    writeFile(user, R"({ "a.text": "user", "a.shipped": null })");
    document.setDefault("a.builtin", 7);
    document.setDefault("a.text", "builtin");

    EXPECT_EQ(document.value("a.text", QVariant()), QVariant("user"));
    // A null user member counts as absent: the shipped value shows.
    EXPECT_EQ(document.value("a.shipped", QVariant()), QVariant(qlonglong(3)));
    EXPECT_EQ(document.value("a.builtin", QVariant()), QVariant(qlonglong(7)));
    EXPECT_FALSE(document.value("a.missing", QVariant()).isValid());
    // A default passes through the JSON conversion.
    const QVariant fallback = document.value("a.missing", 5);
    EXPECT_EQ(fallback.userType(), QMetaType::LongLong);
    EXPECT_EQ(fallback.toLongLong(), 5);
    const QVariant list = document.value("a.missing", QStringList{"x"});
    EXPECT_EQ(list.userType(), QMetaType::QVariantList);
}

TEST_F(ConfigDocumentTest, KeepsTheUserFileMinimal)
{
    writeFile(user, R"({ "a.shipped": 5, "a.other": true })");

    document.setValue("a.shipped", 3);          // equal to shipped: leaves the user file
    document.setValue("a.real", 1.0);           // a real differs from the integer 1
    document.setValue("a.list", QVariantList{1, 2});
    document.setValue("a.other", QVariant());   // invalid removes
    document.setValue("a.new", QString());      // a null string removes too
    document.setValue("a.name", "value");
    ASSERT_TRUE(document.save());

    const QVariantMap stored = userMap();
    EXPECT_EQ(stored.keys(), (QStringList{"a.name", "a.real"}));
    EXPECT_EQ(stored.value("a.real").userType(), QMetaType::Double);
    EXPECT_EQ(document.value("a.other", QVariant()), QVariant());
    // Written with four-space indentation and a final line feed.
    const QByteArray text = readFile(user);
    EXPECT_TRUE(text.contains("\n    \"a.name\" : \"value\""));
    EXPECT_TRUE(text.endsWith("}\n"));
}

TEST_F(ConfigDocumentTest, SavesOnlyAfterAWrite)
{
    EXPECT_TRUE(document.save());
    EXPECT_FALSE(QFileInfo::exists(user));

    document.setValue("a.shipped", 3); // changes nothing, still a write
    ASSERT_TRUE(document.save());
    EXPECT_EQ(userMap(), QVariantMap());
}

TEST_F(ConfigDocumentTest, NonObjectRootsReadAsEmpty)
{
    writeFile(shipped, "42");
    writeFile(user, "[1, 2, 3]");
    ConfigDocument fresh;
    fresh.setSystemPath(shipped);
    fresh.setUserPath(user);
    EXPECT_FALSE(fresh.value("a.text", QVariant()).isValid());
    fresh.setValue("a.text", "x");
    EXPECT_EQ(fresh.value("a.text", QVariant()), QVariant("x"));
}

TEST_F(ConfigDocumentTest, KeepsACopyOfADamagedUserFileAtOnce)
{
    const QByteArray damaged = "{ \"a.text\": \"half written";
    writeFile(user, damaged);
    EXPECT_EQ(document.value("a.text", QVariant()), QVariant("shipped"));
    // At once: a crash before the next save must not leave the file to be lost.
    EXPECT_TRUE(document.isUserFileDamaged());
    EXPECT_EQ(document.damagedUserCopy(), user + ".damaged");
    EXPECT_EQ(readFile(user + ".damaged"), damaged);

    document.setValue("a.name", "value");
    ASSERT_TRUE(document.save());
    EXPECT_EQ(readFile(user + ".damaged"), damaged);
    EXPECT_EQ(QDir(QFileInfo(user).absolutePath()).entryList({"*.damaged*"}, QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(userMap().value("a.name"), QVariant("value"));
}

TEST_F(ConfigDocumentTest, FailedSaveKeepsTheOldFileAndReports)
{
    const QByteArray old = R"({ "a.text": "old" })";
    writeFile(user, old);
    document.setValue("a.text", QString(200000, 'x'));

    // A disk that fills up: writes beyond the limit fail.
    signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    tight.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &tight);
    QString failure;
    const bool saved = document.save(&failure);
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(user), old);
    EXPECT_TRUE(failure.startsWith("Could not save config file: \n" + user)) << failure.toStdString();
    // The change is kept and a later save tries again.
    EXPECT_TRUE(document.isModified());
    EXPECT_TRUE(document.save());
}

TEST_F(ConfigDocumentTest, SaveIntoAnUnwritableLocationReports)
{
    // A folder that is a file cannot hold the user file, whoever runs the test.
    writeFile(dir.filePath("blocked"), "a file");
    document.setUserPath(dir.filePath("blocked/user.config"));
    document.setValue("a.text", "x");
    QString failure;
    EXPECT_FALSE(document.save(&failure));
    EXPECT_TRUE(failure.contains(dir.filePath("blocked/user.config"))) << failure.toStdString();

    // A folder its owner may not write to. Permissions do not bind root, so
    // as root the folder goes to an unprivileged user and the save runs in a
    // child that has become that user.
    const QString folder = dir.filePath("readonly");
    QDir().mkpath(folder);
    writeFile(folder + "/user.config", "{}");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        for (const QString& path : {folder, folder + "/user.config"})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    document.setUserPath(folder + "/user.config");
    document.setValue("a.text", "y");
    const auto save = [&] { return document.save() ? "saved" : "refused"; };
    EXPECT_EQ(runUnprivileged(save), "refused");
    EXPECT_EQ(readFile(folder + "/user.config"), QByteArray("{}"));
    // The same save goes through once the folder may be written: the refusal
    // above was the folder's.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(runUnprivileged(save), "saved");
    EXPECT_NE(readFile(folder + "/user.config"), QByteArray("{}"));
}

TEST(JsonConversion, VariantsRoundTrip)
{
    // What comes back is the JSON model's own type: 64-bit integers, strings for
    // bytes, variant lists for string lists.
    struct Case {
        QVariant input;
        Json::ValueType type;
        QVariant back;
    };
    const Case cases[] = {
        {QVariant(), Json::nullValue, QVariant()},
        {QVariant(true), Json::booleanValue, QVariant(true)},
        {QVariant(int(-3)), Json::intValue, QVariant(qlonglong(-3))},
        {QVariant(qlonglong(1) << 40), Json::intValue, QVariant(qlonglong(1) << 40)},
        {QVariant(uint(3)), Json::uintValue, QVariant(qulonglong(3))},
        {QVariant(2.5), Json::realValue, QVariant(2.5)},
        {QVariant(QString::fromUtf8("grüße")), Json::stringValue, QVariant(QString::fromUtf8("grüße"))},
        {QVariant(QByteArray("bytes")), Json::stringValue, QVariant(QString("bytes"))},
        {QVariant(QVariantMap{{"k", 1}, {"nested", QVariantList{true, "x"}}}), Json::objectValue,
         QVariant(QVariantMap{{"k", qlonglong(1)}, {"nested", QVariantList{true, "x"}}})},
        {QVariant(QStringList{"a", "b"}), Json::arrayValue, QVariant(QVariantList{"a", "b"})},
    };
    for (const Case& c : cases) {
        const Json::Value json = jsonFromVariant(c.input);
        EXPECT_EQ(json.type(), c.type) << c.input.typeName();
        const QVariant back = variantFromJson(json);
        EXPECT_EQ(back.userType(), c.back.userType()) << c.input.typeName();
        EXPECT_EQ(back, c.back) << c.input.typeName();
        if (c.back.userType() == QMetaType::QVariantMap) {
            const QVariantMap map = back.toMap();
            EXPECT_EQ(map.value("k").userType(), QMetaType::LongLong);
            EXPECT_EQ(map.value("nested").toList(), (QVariantList{true, "x"}));
        }
    }
    QString error;
    EXPECT_TRUE(parseJson("{ \"a\": ", &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(parseJson("\"a string root\"").isNull());
    // Nesting past the reader's depth limit is refused, not thrown through.
    error.clear();
    EXPECT_TRUE(parseJson(QByteArray(100000, '[') + QByteArray(100000, ']'), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace test_ConfigDocumentTest
