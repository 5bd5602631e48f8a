// The controls that pages bind to one session key each: what they show
// first, how the stored value is loaded one event-loop turn later, how a
// change is written, and how controls of one key on several pages keep step.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/session/IntValidator.h"
#include "dialogs/session/SessionValues.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "widgets/ComboBox.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"
#include "widgets/SafeEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>


namespace {

// Creates the controls for session keys and moves their values in and out of the session. Line
// edits, check boxes and spin boxes show the default before their change signal is connected, so
// the default is not written; the stored value arrives afterwards and passes through that signal.
// bindWidget adds a second path, in which a control announces a change through
// properptySynchronized. syncProperty applies a value to the controls registered for a key and
// remembers it in syncedValues for controls bound later.
bool isPathKey(const QByteArray& key)
{
    return key == "session.logFilePath" || key == "modem.downloadFolder" || key == "modem.uploadFolder"
           || key == "ssh.identityFilePath";
}

// Keys whose stored value, when it names no item, turns the combo editable
// so that the value is shown and kept rather than lost.
bool keepsUnlistedValue(const QByteArray& key)
{
    return key == "modem.defaultUploadProtocol" || key == "serial.baudRate" || key == "serial.stopBits"
           || key == "serial.target" || key == "shell.target";
}

// Compares item data as text, so an item carrying the number 9600 matches the value "9600". Items
// without data are skipped, otherwise an empty value would match them. Returns the first match, or
// -1.
int findItemByData(const ComboBox* combo, const QString& value)
{
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index, Qt::UserRole);
        if (data.isValid() && data.toString() == value)
            return index;
    }
    return -1;
}

} // namespace

LineEdit* SessionDialog::createLineEdit(const char* key, const QString& objectName)
{
    const QByteArray name(key);
    if (name == "session.proxyPassword")
        return createProxyPasswordEdit();
    LineEdit* edit = isPathKey(name) ? new PathEdit(true, QString(), this) : new LineEdit(this);
    if (!objectName.isEmpty())
        edit->setObjectName(objectName);

    // The general target or label is copied to the protocol's own key only while the dialog shows
    // the protocol the session was stored with; after a switch it would belong to another
    // protocol. The copy has to precede loadLineEdit, which reads that key.
    const int protocol = currentProtocol();
    if (storedProtocol() == protocol) {
        if (protocol <= Tcp && targetKey() && name == targetKey())
            copyValue("session.target", key);
        else if (protocol == Shell && name == "shell.label")
            copyValue("session.label", "shell.label");
    }

    if (name == "session.label" || name == "shell.label") {
        const char* iconKey = name == "shell.label" ? "shell.icon" : "session.icon";
        IconSelector* selector = createIconSelector(iconKey);
        edit->addSeparator(true);
        edit->addWidget(selector, true);
        connect(selector, &IconSelector::iconSelected, this,
                [this, iconKey](const QString& icon) { Q_EMIT sessionIconChanged(QString::fromLatin1(iconKey), icon); });
    }

    // The default is set before textChanged is connected, so showing it stores nothing.
    edit->setText(sessionDefault(key).toString());
    loadLineEdit(edit, key);
    connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) {
        storeLineEditText(name.constData(), text);
    });
    return edit;
}

// The text is read now but applied in the next event-loop turn, when textChanged is connected and
// the page is built. The timer is tied to the dialog and not to the edit, so the edit has to live
// until then.
void SessionDialog::loadLineEdit(LineEdit* edit, const char* key)
{
    if (!hasSessionValue(key))
        return;
    const QString text = sessionText(key);
    QTimer::singleShot(0, this, [edit, text] { edit->setText(text); });
}

// Blank input removes the key instead of storing an empty string: " host " is stored as "host",
// while "  " leaves no entry, so the next createLineEdit shows the default.
void SessionDialog::storeLineEditText(const char* key, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        removeSessionValue(key);
    else
        setSessionValue(key, Json::Value(trimmed.toStdString()));
}

// Returns a combo without items, which the caller adds. That is why the stored value is selected
// through a timer: at this point there would be nothing to match it against.
ComboBox* SessionDialog::createComboBox(const char* key, const QString& objectName)
{
    const QByteArray name(key);
    auto* combo = new ComboBox(this);
    if (!objectName.isEmpty())
        combo->setObjectName(objectName);

    const int protocol = currentProtocol();
    if (storedProtocol() == protocol
        && ((protocol == Serial && name == "serial.target") || (protocol == Shell && name == "shell.target")))
        copyValue("session.target", key);

    if (hasSessionValue(key)) {
        const QString text = sessionText(key);
        QTimer::singleShot(0, this, [this, combo, name, text] { loadComboBox(combo, name.constData(), text); });
    }
    // activated reports choices made by the user, not changes of index from code, so filling the
    // combo and preselecting an item store nothing.
    connect(combo, qOverload<int>(&QComboBox::activated), this,
            [this, combo, name](int index) { storeComboBoxItem(combo, name.constData(), index); });
    connect(combo, &QComboBox::editTextChanged, this, [this, name](const QString& text) {
        setSessionValue(name.constData(), Json::Value(text.trimmed().toStdString()));
    });
    return combo;
}

// Tries the visible text first, then, for the keys of keepsUnlistedValue, the item data. "XMODEM"
// matches no text in the upload combo, whose item reads "X Modem", but is found as that item's
// data. If both fail, the combo becomes editable and shows the raw value.
void SessionDialog::loadComboBox(ComboBox* combo, const char* key, const QString& value)
{
    const QByteArray name(key);
    int index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    if (!keepsUnlistedValue(name)) {
        combo->setCurrentText(value);
        return;
    }
    index = findItemByData(combo, value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    // The combo has no line edit until it is editable, so this must come before the validator and
    // the text are set.
    combo->setEditable(true);
    if (name == "serial.baudRate")
        setComboValidator(combo, integerValidator);
    combo->setCurrentText(value);
}

// Keeps the type of the item's data: integers are stored as JSON numbers and strings as JSON
// strings. An item without data, or with data of another type, is stored by its visible text.
void SessionDialog::storeComboBoxItem(ComboBox* combo, const char* key, int index)
{
    const QVariant data = combo->itemData(index, Qt::UserRole);
    switch (data.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        setSessionValue(key, Json::Value(Json::Int64(data.toLongLong())));
        break;
    case QMetaType::QString:
        setSessionValue(key, Json::Value(data.toString().toStdString()));
        break;
    default:
        setSessionValue(key, Json::Value(combo->currentText().toStdString()));
        break;
    }
}

void SessionDialog::setComboValidator(ComboBox* combo, QValidator* validator)
{
    if (QLineEdit* edit = combo->lineEdit())
        edit->setValidator(validator);
}

// readBool yields no value when there is nothing usable to load, and the box then keeps its
// default. A state other than Qt::Checked is written as false.
QCheckBox* SessionDialog::createCheckBox(const QString& text, const char* key)
{
    const QByteArray name(key);
    auto* box = new QCheckBox(text, this);
    box->setChecked(sessionDefault(key).toBool());
    if (const std::optional<bool> stored = SessionValues::readBool(session, key))
        QTimer::singleShot(0, this, [box, checked = *stored] { box->setChecked(checked); });
    connect(box, &QCheckBox::stateChanged, this,
            [this, name](int state) { setSessionValue(name.constData(), Json::Value(state == Qt::Checked)); });
    return box;
}

QSpinBox* SessionDialog::createSpinBox(const char* key, int minimum, int maximum)
{
    const QByteArray name(key);
    auto* box = new QSpinBox(this);
    const int protocol = currentProtocol();
    if (storedProtocol() == protocol && protocol <= Tcp && portKey() && name == portKey())
        copyValue("session.port", key);
    // The range must be set before the value, because setValue clamps: with Qt's initial range of
    // 0 to 99, a default of 300 would end up as 99.
    box->setRange(minimum, maximum);
    box->setAccelerated(true);
    box->setValue(sessionDefault(key).toInt());
    if (const std::optional<int> stored = SessionValues::readInt(session, key))
        QTimer::singleShot(0, this, [box, value = *stored] { box->setValue(value); });
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this,
            [this, name](int value) { setSessionValue(name.constData(), Json::Value(value)); });
    return box;
}

// Icons travel by signal: sessionIconChanged, tagged with the key, is what the lambda below stores
// and what bindWidget passes on as a synchronized property. Both connections must exist before the
// emit at the end, or the initial icon would be lost.
IconSelector* SessionDialog::createIconSelector(const char* iconKey)
{
    const QString key = QString::fromLatin1(iconKey);
    auto* selector = new IconSelector(QStringLiteral("session"), this);
    if (storedProtocol() == Shell && currentProtocol() == Shell && key == QLatin1String("shell.icon"))
        copyValue("session.icon", "shell.icon");

    bindWidget(selector, key);
    // Several selectors may listen to the one signal, so the key is compared first. The queued
    // connection delays the write until control returns to the event loop.
    connect(
        this, &SessionDialog::sessionIconChanged, selector,
        [this, key](const QString& property, const QString& icon) {
            if (property == key)
                setSessionValue(key.toLatin1().constData(), Json::Value(icon.toStdString()));
        },
        Qt::QueuedConnection);

    // A stored icon wins over the default. With no stored one, a default of "auto" picks a random
    // icon, which the emit below also gets stored, so the session keeps it; "none" clears the icon
    // and nothing is emitted.
    QString icon;
    if (hasSessionValue(iconKey)) {
        icon = sessionText(iconKey);
    } else {
        icon = sessionDefault("session.icon").toString();
        if (icon.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
            icon = CTerminalConfig::randomSessionIcon(QStringLiteral("square"));
        else if (icon.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            icon.clear();
    }
    if (!icon.isEmpty())
        Q_EMIT sessionIconChanged(key, icon);
    return selector;
}

// A value already synchronized for the key is applied before the change signal is connected, so a
// control that joins late takes it over without announcing it again. A check box announces its
// state as an integer, where Qt::Checked is 2; both toBool here and the comparison with 0 in
// syncProperty read that as true.
void SessionDialog::bindWidget(QWidget* widget, const QString& key)
{
    const auto synced = syncedValues.constFind(key);
    const bool hasSynced = synced != syncedValues.cend();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (hasSynced)
            edit->setText(synced.value().toString());
        connect(edit, &QLineEdit::textChanged, this,
                [this, key](const QString& text) { Q_EMIT properptySynchronized(key, text); });
    } else if (auto* combo = qobject_cast<ComboBox*>(widget)) {
        if (hasSynced)
            combo->setCurrentText(synced.value().toString());
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, key](const QString& text) { Q_EMIT properptySynchronized(key, text); });
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        if (hasSynced)
            box->setChecked(synced.value().toBool());
        connect(box, &QCheckBox::stateChanged, this,
                [this, key](int state) { Q_EMIT properptySynchronized(key, state); });
    } else if (auto* selector = qobject_cast<IconSelector*>(widget)) {
        if (hasSynced)
            selector->setIconFile(synced.value().toString());
        connect(this, &SessionDialog::sessionIconChanged, selector,
                [this, key](const QString& property, const QString& icon) {
                    if (property == key)
                        Q_EMIT properptySynchronized(property, icon);
                });
    }
    boundWidgets.insert(key, widget);
}

// The focused control is skipped, since resetting its text while the user types would move the
// cursor. Setting a control to the value it already has emits no change signal, which ends the
// chain of announcements between controls of one key.
void SessionDialog::syncProperty(const QString& key, const QVariant& value)
{
    const QList<QWidget*> widgets = boundWidgets.values(key);
    for (QWidget* widget : widgets) {
        if (widget->hasFocus())
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(value.toString());
        else if (auto* combo = qobject_cast<ComboBox*>(widget))
            combo->setCurrentText(value.toString());
        else if (auto* box = qobject_cast<QCheckBox*>(widget))
            box->setChecked(value.toInt() != 0);
        else if (auto* selector = qobject_cast<IconSelector*>(widget))
            selector->setIconFile(value.toString());
    }
    // Recorded even when no control was changed, because bindWidget reads it for pages built
    // later.
    syncedValues.insert(key, value);
}
