/*
 * Builds the application, appearance, editor, security, filer and quick bar pages of the setting
 * dialog. A page method takes a page and its layout from newPage, adds titled groups and fills
 * them with editors that load their option and write it back on their own. What is left here is
 * mostly ranges, items, layout and focus order. The start-up choice is wired by hand, because
 * three radio buttons share one option. The session boxes select their stored value at once from a
 * shared model, while plain combo boxes wait for the event loop.
 */
#include "dialogs/SettingDialog.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "app/SuperTranslator.h"
#include "app/Tovik.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/SessionChoiceCombo.h"
#include "dialogs/SessionChoiceModel.h"
#include "kit/KitWindow.h"
#include "session/CTerminalConfig.h"
#include "widgets/ComboBox.h"


#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMetaEnum>
#include <QRadioButton>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

// The three radio buttons act as one editor: they carry the same key and differ in the value
// property, and the stored text decides which one starts checked.
CategoryPage* SettingDialog::createApplicationPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* startup = addGroup(layout, tr("Startup"));
    QFormLayout* closing = addGroup(layout, tr("Close And Exit"));
    layout->addStretch();

    // The group makes the buttons exclusive and gives one signal to listen to, whichever button
    // changes.
    auto* buttons = new QButtonGroup(page);
    auto* noSession = new QRadioButton(tr("&No session"), this);
    auto* lastSessions = new QRadioButton(tr("&Last sessions"), this);
    auto* specificSessions = new QRadioButton(tr("A &specific session or set of sessions"), this);
    for (QRadioButton* button : {noSession, lastSessions, specificSessions}) {
        buttons->addButton(button);
        button->setProperty(settingKeyProperty, QByteArrayLiteral("kit.startupSessions"));
    }
    noSession->setProperty(settingValueProperty, QStringLiteral("NoSessions"));
    lastSessions->setProperty(settingValueProperty, QStringLiteral("LastSessions"));
    specificSessions->setProperty(settingValueProperty, QStringLiteral("SpecificSessions"));
    QList<QWidget*> sessionBoxes;
    // The boxes are made for either kind of window, because the toggle handler and the tab chain
    // below use the list without asking for the kind.
    for (const char* key : {"kit.startupSession1", "kit.startupSession2", "kit.startupSession3", "kit.startupSession4"})
        sessionBoxes.append(createSessionComboBox(key));
    QCheckBox* askTab = createCheckBox(tr("Show close &tab confirmation dialog"), "kit.askBeforeCloseTab");
    QCheckBox* askWindow = createCheckBox(tr("Show close &window confirmation dialog"), "kit.askBeforeCloseWindow");

    // Only the terminal kit opens sessions at start.
    const bool terminal = kitWindow_->kind() == KitKind::Terminal;
    startup->addRow(noSession);
    startup->addRow(lastSessions);
    if (terminal) {
        auto* sessions = new QFormLayout;
        // The number doubles as the shortcut: i = 0 gives "Session &1:", so Alt+1 reaches the
        // first box.
        for (int i = 0; i < sessionBoxes.size(); ++i)
            sessions->addRow(tr("Session") + tr(" &%1:").arg(i + 1), sessionBoxes[i]);
        startup->addRow(specificSessions);
        startup->addRow(sessions);
    } else {
        // These widgets are children of the dialog but sit in no layout here. Without hide() they
        // would show up at the dialog's top left corner.
        specificSessions->hide();
        for (QWidget* box : sessionBoxes)
            box->hide();
    }
    closing->addRow(askTab);
    closing->addRow(askWindow);

    // The button is checked before the signal is connected, so loading writes nothing back. A
    // stored text that matches none of the three leaves all buttons unchecked and the session
    // boxes disabled.
    const QString startupSessions = kitWindow_->option("kit.startupSessions").toString();
    if (startupSessions == QLatin1String("NoSessions"))
        noSession->setChecked(true);
    else if (startupSessions == QLatin1String("LastSessions"))
        lastSessions->setChecked(true);
    else if (startupSessions == QLatin1String("SpecificSessions"))
        specificSessions->setChecked(true);
    setWidgetsEnabled(sessionBoxes, specificSessions->isChecked());
    // Switching from one button to another toggles both, so the handler runs twice. It reads the
    // buttons' states instead of the signal's arguments, and both runs therefore store the newly
    // checked choice.
    connect(buttons, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            [this, noSession, lastSessions, specificSessions, sessionBoxes] {
                if (specificSessions->isChecked())
                    kitWindow_->setOption("kit.startupSessions", QStringLiteral("SpecificSessions"));
                else if (noSession->isChecked())
                    kitWindow_->setOption("kit.startupSessions", QStringLiteral("NoSessions"));
                else if (lastSessions->isChecked())
                    kitWindow_->setOption("kit.startupSessions", QStringLiteral("LastSessions"));
                // The boxes keep their selection while disabled, so going back to specific
                // sessions brings the earlier choice back.
                setWidgetsEnabled(sessionBoxes, specificSessions->isChecked());
            });

    page->setInitialFocusWidget(noSession);
    chainTabOrder(QList<QWidget*>{noSession, lastSessions, specificSessions} + sessionBoxes +
                  QList<QWidget*>{askTab, askWindow});
    return page;
}

// Makes one box for one start-up session. An item's data is the session's uuid as text, and the
// option keeps that uuid together with the shown name.
SessionChoiceCombo* SettingDialog::createSessionComboBox(const char* key)
{
    // The first call creates the model and later calls reuse it. The dialog is its parent, so it
    // lives as long as the boxes that show it.
    if (!sessionChoices_)
        sessionChoices_ = new SessionChoiceModel(CTerminalConfig::instance(), SessionChoiceModel::AnySession, this);
    auto* box = new SessionChoiceCombo(sessionChoices_, this);
    box->setProperty(settingKeyProperty, QByteArray(key));
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        box->setIconSize(theme->iconSize(this));
    // The handler below runs long after this method has returned, so it holds its own copy of the
    // key.
    const QByteArray name(key);
    // Stored as "uuid,shown text".
    const QString uuid = kitWindow_->option(key).toString().section(QLatin1Char(','), 0, 0);
    // Only the part before the first comma identifies the session, so commas in its name do no
    // harm: "id,web, north" gives "id". An unset option gives an empty uuid and selects nothing.
    if (!uuid.isEmpty()) {
        // The returned row counts in the shared model, which is also this box's model, so it can
        // serve directly as the box's index. A negative row means the uuid was not found.
        const int row = sessionChoices_->pin(uuid);
        if (row >= 0)
            box->setCurrentIndex(row);
        else // the session is gone: the reference to it goes too
            kitWindow_->setOption(name, QVariant());
    }
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // selecting the stored session above would not write the option even if this were connected
    // first.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box, name](int index) {
        const QString chosen = box->itemData(index).toString();
        // An item whose data is not a uuid parses to a null QUuid and clears the option. For a
        // real session both texts go into one arg() call, so a session name that itself contains
        // "%1" is not substituted again.
        if (!QUuid(chosen).isNull())
            kitWindow_->setOption(name, QStringLiteral("%1,%2").arg(chosen, box->itemText(index)));
        else
            kitWindow_->setOption(name, QVariant());
    });
    return box;
}

// Language and theme show one text and store another, so their items carry the stored value as
// data.
CategoryPage* SettingDialog::createAppearancePage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* form = addGroup(layout, tr("Application"));
    form->setLabelAlignment(Qt::AlignRight);
    layout->addStretch();

    ComboBox* language = createComboBox("application.language");
    language->addItem(tr("Automatic"), QStringLiteral("auto"));
    // Without an application object or a translator the list offers just the automatic choice.
    if (superApp() && superApp()->translator()) {
        const QMap<QString, QString> languages = SuperTranslator::availableLanguages();
        // The map is ordered by key, and the key is the shown name, so the languages come out
        // sorted by what the user reads. The value is the code that gets stored.
        for (auto it = languages.cbegin(); it != languages.cend(); ++it)
            language->addItem(it.key(), it.value());
    }
    ComboBox* theme = createComboBox("application.themeGui");
    // A theme's name is its file's; the list spells it as a name.
    if (ApplicationTheme* themes = ApplicationTheme::instance()) {
        // A theme called "dark" is shown as "Dark" but stored as "dark"; the data must keep the
        // exact name for the stored value to be found again.
        for (const QString& name : themes->themes())
            theme->addItem(name.left(1).toUpper() + name.mid(1), name);
    }
    // Sorting goes by the shown text. The rows may still move here, because createComboBox selects
    // the stored theme only when the event loop runs again.
    theme->model()->sort(0);
    QDoubleSpinBox* opacity = createDoubleSpinBox("application.windowOpacity", 0.1, 1.0);
    // A spin box shows its special text at the minimum, so 0.1 reads "Transparent" and the other
    // values appear as numbers such as 0.85.
    configureDoubleSpinBox(opacity, 2, 0.01, QString(), tr("Transparent"));

    form->addRow(QStringLiteral("* ") + tr("&Language:"), language);
    form->addRow(tr("&Theme:"), theme);
    form->addRow(tr("&Window opacity:"), opacity);
    page->setInitialFocusWidget(language);
    chainTabOrder({language, theme, opacity});
    return page;
}

// Offers the command mode switch and the size limit for huge files.
CategoryPage* SettingDialog::createEditorPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Features"));
    QFormLayout* huge = addGroup(layout, tr("Huge File"));
    huge->setRowWrapPolicy(QFormLayout::WrapAllRows);
    layout->addStretch();

    QCheckBox* commandMode = createCheckBox(tr("Enable &command mode"), "editor.commandModeEnabled");
    // The upper bound is the largest int. A stored number below 20 is shown as 20, but the option
    // keeps its value until the user changes the box.
    QSpinBox* threshold = createSpinBox("editor.hugeFileThreshold", 20, 2147483647);
    threshold->setSuffix(QLatin1Char(' ') + tr("MB"));
    features->addRow(commandMode);
    huge->addRow(tr("&Threshold for huge file:"), threshold);
    page->setInitialFocusWidget(commandMode);
    chainTabOrder({commandMode, threshold});
    return page;
}

// Holds the lock timeout and the way a typed user name is echoed.
CategoryPage* SettingDialog::createSecurityPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* lock = addGroup(layout, tr("Lock Screen"));
    QFormLayout* login = addGroup(layout, tr("Login Wizard"));
    lock->setRowWrapPolicy(QFormLayout::WrapAllRows);
    login->setRowWrapPolicy(QFormLayout::WrapAllRows);
    layout->addStretch();

    QSpinBox* timeout = createSpinBox("application.lockScreenTimeout", 0, 2147483647);
    timeout->setSuffix(QLatin1Char(' ') + tr("minutes"));
    // Stands for the minimum, so a timeout of 0 reads "Off" instead of "0 minutes".
    timeout->setSpecialValueText(tr("Off"));
    ComboBox* echo = createComboBox("terminal.usernameEchoMode");
    // The option stores the enumerator's name, not its number, so renumbering the enumeration
    // would not change the meaning of a stored setting, while renaming an enumerator would. The
    // key is listed in isEnumeratedSettingKey, which lets the name be found in the item data.
    const QMetaEnum modes = QMetaEnum::fromType<Tovik::EchoMode>();
    echo->addItem(tr("Echo every character entered"), modes.valueToKey(Tovik::EchoAll));
    echo->addItem(tr("Echo every character when editing"), modes.valueToKey(Tovik::EchoEdit));
    echo->addItem(tr("Echo random characters"), modes.valueToKey(Tovik::EchoRandom));
    echo->addItem(tr("Do not echo characters"), modes.valueToKey(Tovik::EchoNone));

    lock->addRow(tr("&Lock screen timeout:"), timeout);
    login->addRow(tr("&Username echo mode:"), echo);
    page->setInitialFocusWidget(timeout);
    return page;
}

// Has a single switch, which therefore also takes the initial focus and needs no tab chain.
CategoryPage* SettingDialog::createFilerPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Features"));
    layout->addStretch();
    QCheckBox* hidden = createCheckBox(tr("&Show hidden items"), "filer.hiddenItemsVisible");
    features->addRow(hidden);
    page->setInitialFocusWidget(hidden);
    return page;
}

CategoryPage* SettingDialog::createQuickBarPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Features"));
    layout->addStretch();
    // One list feeds the rows, the first focus and the tab chain, so a new check box added here
    // gets the same place in all three.
    const QList<QWidget*> boxes{
        createCheckBox(tr("Show group commands in &order"), "quickbar.showCommandsInOrder"),
        createCheckBox(tr("Show group &title"), "quickbar.showGroupTitle"),
        createCheckBox(tr("Show &multiple groups"), "quickbar.showMultipleGroups")};
    for (QWidget* box : boxes)
        features->addRow(box);
    page->setInitialFocusWidget(boxes.first());
    chainTabOrder(boxes);
    return page;
}
