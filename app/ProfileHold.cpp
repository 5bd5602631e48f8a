// The start-up's hold on the profile: one running copy per profile, and a
// second copy on a profile that is in use asks for another or quits before
// it writes anything there.

#include "app/SuperApplication.h"

#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/ProfileLock.h"
#include "app/TextPrompt.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString profileHoldText(const char* text)
{
    return QCoreApplication::translate("ProfileHold", text);
}

bool askForAnotherProfile(const QByteArray& profile, int64_t holder)
{
    MessagePromptRequest request;
    request.level = Tovik::WarningMessage;
    request.title = profileHoldText("Profile In Use");
    const QString process = holder > 0 ? profileHoldText(" (process %1)").arg(holder) : QString();
    request.text = profileHoldText("The profile \"%1\" is in use by another copy of %2%3. A second copy on it would "
                              "overwrite that copy's sessions and settings.\n\nOpen another profile instead? "
                              "No quits this copy.")
                       .arg(QString::fromUtf8(profile), QCoreApplication::applicationName(), process);
    request.textFormat = Qt::PlainText;
    request.buttons = Tovik::YesButton | Tovik::NoButton;
    request.defaultButton = Tovik::YesButton;
    return MessagePrompt::show(request) == Tovik::YesButton;
}

// The profiles there are to pick from, the busy one left out; a new name makes
// a new profile.
QByteArray askForProfileName(const QByteArray& busy)
{
    TextPromptRequest request;
    request.title = profileHoldText("Open Profile");
    request.label = profileHoldText("Profile to open (a new name makes a new profile):");
    const QStringList folders =
        QDir(AppPaths::profilesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& folder : folders) {
        if (folder != QString::fromUtf8(busy))
            request.items.append(folder);
    }
    const TextPromptAnswer answer = TextPrompt::ask(request);
    return answer.accepted ? answer.text.trimmed().toUtf8() : QByteArray();
}

} // namespace

bool SuperApplication::holdProfile()
{
    CGlobalConfig* config = globalConfig();
    for (;;) {
        int64_t holder = 0;
        const ProfileLock::Result held = ProfileLock::hold(config->profileFolder(), &holder);
        if (held == ProfileLock::Result::Held)
            return true;
        // Where no lock file can be made (a read-only profile) the copy still
        // starts: refusing would leave the user without the program.
        if (held == ProfileLock::Result::Unlockable) {
            qWarning("%s", qUtf8Printable(QStringLiteral("The profile folder \"%1\" could not be locked")
                                              .arg(config->profileFolder())));
            return true;
        }
        if (!askForAnotherProfile(config->profileName(), holder))
            return false;
        const QByteArray name = askForProfileName(config->profileName());
        if (name.isEmpty())
            return false;
        if (!CGlobalConfig::isProfileName(name)) {
            MessagePrompt::warning(nullptr, profileHoldText("Open Profile"),
                                   profileHoldText("\"%1\" cannot be a profile: a profile is one folder inside the "
                                              "profiles folder, so its name holds no slash and is not \".\" or \"..\".")
                                       .arg(QString::fromUtf8(name.left(200))));
            continue;
        }
        config->load(name);
    }
}
