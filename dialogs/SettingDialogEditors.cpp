/*
 * Creates the editors that the setting pages are made of and ties each one to an option by its
 * key. An editor is tagged with the key, loaded from the window's options and connected for
 * writing, in that order, so loading does not count as a change. Combo boxes are the exception:
 * they come back empty, the page fills them, and a zero timer then selects the value that was read
 * at creation.
 */
#include "dialogs/SettingDialog.h"

#include "kit/KitWindow.h"
#include "widgets/ComboBox.h"
#include "widgets/FontComboBox.h"
#include "widgets/LineEdit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTimer>

namespace {

// Their stored value is a language code, an enumeration's key name or a
// number, which no item shows: they are also found by the item data.
bool isEnumeratedSettingKey(const QByteArray& key)
{
    // A combo box whose items carry numbers or names as data needs its key here, so that
    // selectComboValue compares the stored value with the data as text.
    static const QList<QByteArray> keys{
        "application.language", "text.caretBlink", "text.caretShape", "tabbar.doubleClickAction",
        "tabbar.middleClickAction", "tabbar.rightClickAction", "tabbar.selectionBehaviorOnRemove",
        "tabbar.showSequenceNumbers", "tabbar.textElideMode", "terminal.rightClickAction",
        "terminal.usernameEchoMode", "text.columnMarkerStyle", "text.eol", "text.fontWeight",
        "text.indentGuideStyle", "text.useTabPosition", "text.whiteSpaceVisibility", "text.wrapMode"};
    return keys.contains(key);
}

bool isFontFamilyKey(const QByteArray& key)
{
    // sizeof counts the closing null, so the length asked for is 16: the prefix and exactly one
    // more character. "text.fontFamily2" passes, while "text.fontFamily" with 15 and
    // "text.fontFamily12" with 17 do not.
    return key.startsWith("text.fontFamily") && key.size() == int(sizeof("text.fontFamily1")) - 1;
}

int findSettingComboData(const QComboBox* box, const QString& data)
{
    // Both sides are compared as text, so an item with the number 75 matches "75" and one with the
    // boolean true matches "true". The first match wins.
    for (int i = 0; i < box->count(); ++i) {
        const QVariant item = box->itemData(i);
        // An item without data would turn into an empty text and match an empty stored value, so
        // it is skipped.
        if (item.isValid() && item.toString() == data)
            return i;
    }
    return -1;
}

} // namespace

QCheckBox* SettingDialog::createCheckBox(const QString& text, const char* key)
{
    auto* box = new QCheckBox(text, this);
    box->setProperty(settingKeyProperty, QByteArray(key));
    // Must come before the connection, or opening the page would write the option.
    box->setChecked(kitWindow_->option(key).toBool());
    const QByteArray name(key);
    connect(box, &QCheckBox::stateChanged, this,
            [this, name](int state) { kitWindow_->setOption(name, state == Qt::Checked); });
    return box;
}

// The caller has to add its items before control returns to the event loop, because the stored
// value is looked up among them at that point.
ComboBox* SettingDialog::createComboBox(const char* key, const QString& objectName)
{
    const QByteArray name(key);
    ComboBox* box = isFontFamilyKey(name) ? new FontComboBox(this) : new ComboBox(this);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    box->setProperty(settingKeyProperty, name);
    // Read now and not in the timer: filling an editable box can change its text, which would
    // overwrite the option through editTextChanged first. The timer is bound to the dialog and
    // does not fire once that is destroyed.
    const QString stored = kitWindow_->option(key).toString();
    // The page adds the items after this returns.
    QTimer::singleShot(0, this, [this, box, stored, name] { selectComboValue(box, stored, name); });
    connect(box, QOverload<int>::of(&QComboBox::activated), this,
            [this, box, name](int index) { onComboActivated(box, name, index); });
    // Covers typing into an editable box, which activates no item.
    connect(box, &QComboBox::editTextChanged, this,
            [this, name](const QString& text) { kitWindow_->setOption(name, text.trimmed()); });
    return box;
}

// Tries the shown text, then the data as text for the listed keys, then the data itself. A stored
// font weight of "75" matches no shown text but finds the data of "Bold". If nothing fits, the
// text goes to setCurrentText, which lets an editable box show a value that is not in its list.
void SettingDialog::selectComboValue(ComboBox* box, const QString& stored, const QByteArray& key)
{
    int found = box->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0 && isEnumeratedSettingKey(key))
        found = findSettingComboData(box, stored);
    if (found < 0)
        found = box->findData(stored);
    if (found >= 0)
        box->setCurrentIndex(found);
    else
        box->setCurrentText(stored);
}

void SettingDialog::onComboActivated(ComboBox* box, const QByteArray& key, int index)
{
    // Data takes precedence over the shown text, so a translated label is not stored for an item
    // that has a value of its own.
    const QVariant data = box->itemData(index);
    if (data.isValid()) {
        setOption(key.constData(), data, 0);
        return;
    }
    // An empty item stands for an empty text, which is a value of its own: a
    // null text would remove the setting instead.
    const QString text = box->currentText();
    kitWindow_->setOption(key, text.isNull() ? QStringLiteral("") : text);
}

QSpinBox* SettingDialog::createSpinBox(const char* key, int minimum, int maximum)
{
    auto* box = new QSpinBox(this);
    box->setProperty(settingKeyProperty, QByteArray(key));
    // The range has to be set before the value, because setValue clamps: with the default range of
    // 0 to 99 a stored 500 would load as 99.
    box->setRange(minimum, maximum);
    box->setAccelerated(true);
    box->setValue(kitWindow_->option(key).toInt());
    const QByteArray name(key);
    connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, name](int value) { setOption(name.constData(), value, 1000); });
    return box;
}

QDoubleSpinBox* SettingDialog::createDoubleSpinBox(const char* key, double minimum, double maximum)
{
    auto* box = new QDoubleSpinBox(this);
    box->setProperty(settingKeyProperty, QByteArray(key));
    // As with whole numbers, the range comes first. The box still has its default of two decimals,
    // so the value is rounded to two places on loading.
    box->setRange(minimum, maximum);
    box->setAccelerated(true);
    box->setValue(kitWindow_->option(key).toDouble());
    const QByteArray name(key);
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, name](double value) { setOption(name.constData(), value, 1000); });
    return box;
}

void SettingDialog::configureDoubleSpinBox(QDoubleSpinBox* box, int decimals, double singleStep,
                                           const QString& suffix, const QString& specialValueText)
{
    // Fewer decimals may round the shown value; that is no change of the user's.
    const QSignalBlocker blocker(box);
    if (!suffix.isEmpty())
        box->setSuffix(QLatin1Char(' ') + suffix);
    // With one decimal a stored 0.56 is shown as 0.6, and the blocked signal keeps 0.56 in the
    // option until the user edits the box.
    box->setDecimals(decimals);
    box->setSingleStep(singleStep);
    box->setSpecialValueText(specialValueText);
}

// The list of columns is handled as plain text. Spaces at its ends are dropped for storing but
// stay in the edit, so the cursor does not jump while typing.
LineEdit* SettingDialog::createColumnMarkerEdit(const QString& objectName)
{
    auto* edit = new LineEdit(this);
    if (!objectName.isEmpty())
        edit->setObjectName(objectName);
    edit->setProperty(settingKeyProperty, QByteArrayLiteral("text.columnMarkerColumns"));
    edit->setText(kitWindow_->option("text.columnMarkerColumns").toString());
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { setOption("text.columnMarkerColumns", text.trimmed(), 1000); });
    return edit;
}

void SettingDialog::setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}
