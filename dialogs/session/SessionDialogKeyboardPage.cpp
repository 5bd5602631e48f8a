// The shared "Keyboard" page: what Backspace and Delete send and how other
// keys with modifiers are reported. The first choice of each row stores
// nothing, leaving the terminal emulator's own rule.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/SessionValues.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

// Offers three rows of radio buttons whose group ids are the very numbers stored in the session.
// createKeyboardPage builds the groups once, bindKeyChoiceGroup checks the button for the stored
// number and lays the row out, and storeKeyChoice writes later changes. Id 0 stands for an absent
// key in both directions: it is the fallback when loading and removes the key when chosen.
QButtonGroup* SessionDialog::createKeyChoiceGroup()
{
    auto* group = new QButtonGroup(this);
    const struct {
        QString text;
        QString tip;
        int id;
    } choices[] = {
        {tr("&Automatic"), tr("Automatic"), 0},
        {tr("&Backspace"), tr("Ctrl+H (Ascii 0x08)"), 8},
        {tr("&Delete"), tr("Ctrl+? (Ascii 0x7F)"), 127},
    };
    for (const auto& choice : choices) {
        auto* button = new QRadioButton(choice.text, this);
        button->setToolTip(choice.tip);
        group->addButton(button, choice.id);
    }
    return group;
}

// The ids 0 and 1 are what gets stored, so id 0 has to stay with the format that applies when the
// key is absent.
QButtonGroup* SessionDialog::createOtherKeysGroup()
{
    auto* group = new QButtonGroup(this);
    auto* xterm = new QRadioButton(tr("&XTerm format"), this);
    xterm->setToolTip(QStringLiteral("CSI 27;<mod>;<char>~"));
    auto* fixterm = new QRadioButton(tr("&Fixterm format"), this);
    fixterm->setToolTip(QStringLiteral("CSI <char>;<mod>u"));
    group->addButton(xterm, 0);
    group->addButton(fixterm, 1);
    return group;
}

// A number without a button falls back to id 0: a stored 5 for Backspace shows Automatic, and the
// 5 stays in the session until the user picks another button. The lambda keeps the key pointer
// itself, so the key must outlive the dialog, as the string literals passed here do.
QHBoxLayout* SessionDialog::bindKeyChoiceGroup(const char* key, QButtonGroup* group)
{
    int value = SessionValues::toInt(session, key, 0);
    if (!group->button(value))
        value = 0;
    auto* row = new QHBoxLayout;
    for (QAbstractButton* button : group->buttons()) {
        row->addWidget(button);
        button->setChecked(group->id(button) == value);
    }
    // Connected only now, so that building the page writes nothing.
    connect(group, &QButtonGroup::idToggled, this,
            [this, key](int id, bool checked) { storeKeyChoice(key, id, checked); });
    return row;
}

// Changing the choice toggles two buttons. Going from 8 to 127 reports 8 as unchecked, which is
// ignored, and 127 as checked, which is stored.
void SessionDialog::storeKeyChoice(const char* key, int id, bool checked)
{
    if (!checked)
        return;
    if (id == 0)
        removeSessionValue(key);
    else
        setSessionValue(key, Json::Value(id));
}

CategoryPage* SessionDialog::createKeyboardPage()
{
    if (keyboardPage)
        return keyboardPage;
    keyboardPage = new CategoryPage(this);
    QButtonGroup* backspace = createKeyChoiceGroup();
    QButtonGroup* del = createKeyChoiceGroup();
    QButtonGroup* other = createOtherKeysGroup();

    auto* form = new QFormLayout(keyboardPage);
    form->addRow(new QLabel(tr("Backspace sends:"), keyboardPage));
    // The radio buttons were created as children of the dialog; adding their row layout to the
    // form moves them onto the page.
    form->addRow(bindKeyChoiceGroup("terminal.backspaceKey", backspace));
    form->addRow(new QLabel(tr("Delete sends:"), keyboardPage));
    form->addRow(bindKeyChoiceGroup("terminal.deleteKey", del));
    form->addRow(new QLabel(tr("Modified other keys sends:"), keyboardPage));
    form->addRow(bindKeyChoiceGroup("terminal.formatOtherKeys", other));

    keyboardPage->setInitialFocusWidget(backspace->buttons().constFirst());
    // Carried across the groups, so that the last button of one row leads to the first button of
    // the next.
    QWidget* previous = nullptr;
    for (QButtonGroup* group : {backspace, del, other}) {
        for (QAbstractButton* button : group->buttons()) {
            if (previous)
                setTabOrder(previous, button);
            previous = button;
        }
    }
    return keyboardPage;
}
