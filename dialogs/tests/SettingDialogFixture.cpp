/*
 * Opens the settings dialog of a test window over a fresh profile and collects the text of message
 * prompts, so that page tests can work its pages and read back what was stored.
 */
#include "dialogs/tests/SettingDialogFixture.h"

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "dialogs/CategoryTree.h"

#include <QCoreApplication>
#include <QStackedWidget>

void SettingDialogFixture::SetUp()
{
    profile = std::make_unique<TestProfile>();
    installSettingDialog();
    MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
        prompts.append(request.text);
        return Tovik::OkButton;
    });
}

void SettingDialogFixture::TearDown()
{
    // The window goes first, while its profile and the prompt handler still exist. The dialog
    // pointer must not be used after this.
    window.reset();
    MessagePrompt::setHandler({});
    profile.reset();
}

SettingDialog* SettingDialogFixture::openDialog(const QString& kit)
{
    window = std::make_unique<SettingsKitWindow>(kit);
    window->show();
    window->openSettings();
    const auto dialogs = window->findChildren<SettingDialog*>();
    // Anything other than exactly one dialog counts as failure and gives null, which showPage()
    // also accepts.
    dialog = dialogs.size() == 1 ? dialogs.first() : nullptr;
    QCoreApplication::processEvents();
    return dialog;
}

QWidget* SettingDialogFixture::showPage(const QString& category)
{
    if (!dialog || !dialog->categoryTree()->selectByText(category))
        return nullptr;
    QCoreApplication::processEvents(); // the stored values of combo boxes arrive on the next turn
    return dialog->pageStack()->currentWidget();
}

QVariant SettingDialogFixture::stored(const QByteArray& key)
{
    // Reads the running configuration, not the file that userFile() names.
    return globalConfig()->value(key);
}

QString SettingDialogFixture::userFile() const
{
    return profile->profileFolder() + QStringLiteral("/user.config");
}
