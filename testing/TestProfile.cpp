/*
 * Gives a test a temporary application folder and profiles folder, and points the process at them
 * through AppPaths and an environment variable. Shipped files go under the first, user files under
 * the default profile in the second. Both settings are process-wide, so two overlapping instances
 * would redirect each other; the destructor clears the folder and puts the variable back.
 */
#include "testing/TestProfile.h"

#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

TestProfile::TestProfile()
    : previousProfiles_(qgetenv("ARDVANE_PROFILES"))
{
    QDir(root_.path()).mkpath("app/global");
    AppPaths::setApplicationFolder(applicationFolder());
    qputenv("ARDVANE_PROFILES", (root_.path() + "/profiles").toLocal8Bit());
    // Comes after both redirections, so the configuration is created with them in place.
    reload();
}

TestProfile::~TestProfile()
{
    AppPaths::setApplicationFolder(QString());
    // A variable that was set but empty reads the same as an unset one, and is removed.
    if (previousProfiles_.isEmpty())
        qunsetenv("ARDVANE_PROFILES");
    else
        qputenv("ARDVANE_PROFILES", previousProfiles_);
}

QString TestProfile::applicationFolder() const
{
    return root_.path() + "/app";
}

QString TestProfile::profilesFolder() const
{
    return root_.path() + "/profiles/";
}

QString TestProfile::profileFolder() const
{
    return profilesFolder() + "default.v10";
}

void TestProfile::writeShipped(const QString& relative, const QByteArray& bytes) const
{
    TestSupport::writeFile(applicationFolder() + '/' + relative, bytes);
}

bool TestProfile::copyShipped(const QString& relative) const
{
    const QString source = TestSupport::shippedPath(relative);
    if (source.isEmpty())
        return false;
    if (!QFileInfo(source).isDir()) {
        writeShipped(relative, TestSupport::readFile(source));
        return true;
    }
    // Stays false for a folder without files. For the rest the layout is kept: x/y.json inside a
    // shipped folder named global lands in app/global/x/y.json.
    bool copied = false;
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        writeShipped(relative + '/' + QDir(source).relativeFilePath(path), TestSupport::readFile(path));
        copied = true;
    }
    return copied;
}

void TestProfile::writeUser(const QString& relative, const QByteArray& bytes) const
{
    TestSupport::writeFile(profileFolder() + '/' + relative, bytes);
}

QByteArray TestProfile::readUser(const QString& relative) const
{
    return TestSupport::readFile(profileFolder() + '/' + relative);
}

void TestProfile::reload() const
{
    CGlobalConfig::createAtStartUp();
}
