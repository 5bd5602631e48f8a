/*
 * Turns action definitions into QActions and runs their scripts in the window's engine.
 * applyDefinition stores the script and state texts on the action; trigger refreshes the state,
 * compiles the script text on first use, puts the function in the text's place and calls it. The
 * texts are kept aside so that dropCompiled can put them back when the engine retires or is
 * replaced. The property "dynamic" has two meanings: true marks the holder of a dynamic list,
 * while an object marks an entry or a proxy and points at the action it stands for, which ownerOf
 * follows.
 */
#include "actions/SuperAction.h"

#include "actions/EngineRetirement.h"
#include "actions/FunctionText.h"
#include "app/ApplicationTheme.h"
#include "app/DebugLog.h"
#include "kit/MainWindow.h"
#include "kit/ScriptEngine.h"

#include <QAction>
#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidgetAction>

#include <algorithm>

namespace {

// The type is tested first, so a script still held as text does not count as a function.
bool holdsFunction(const QVariant& value)
{
    return value.userType() == qMetaTypeId<QJSValue>() && value.value<QJSValue>().isCallable();
}

QIcon themeIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
}

void logSkipped(const QByteArray& name, const char* what)
{
    writeDebugLog(QStringLiteral("Actions: \"%1\": %2 skipped").arg(QString::fromUtf8(name), QLatin1String(what)).toStdString());
}

// A member of a definition as text; absent and wrongly typed members are null
// (a wrong type is logged).
QString stringMember(const QVariantMap& definition, const char* key, const QByteArray& name)
{
    const auto at = definition.constFind(QLatin1String(key));
    if (at == definition.constEnd())
        return QString();
    if (at->userType() != QMetaType::QString) {
        logSkipped(name, key);
        return QString();
    }
    return at->toString();
}

} // namespace

SuperAction::SuperAction(MainWindow* window)
    : QObject(window)
    , window_(window)
{
    // Functions have to be let go while their engine still exists. The signal reports whichever
    // engine retires, hence the comparison with the one followed here.
    connect(EngineRetirement::instance(), &EngineRetirement::retiring, this, [this](QJSEngine* engine) {
        if (engine == engine_)
            dropCompiled();
    });
}

SuperAction::~SuperAction() = default;

void SuperAction::loadActions(const QVariantMap& definitions)
{
    for (auto it = definitions.constBegin(); it != definitions.constEnd(); ++it)
        applyDefinition(it.key().toUtf8(), it.value());
}

void SuperAction::applyDefinition(const QByteArray& rawName, const QVariant& value)
{
    const QByteArray name = rawName.trimmed();
    if (name.isEmpty())
        return;
    if (value.userType() != QMetaType::QVariantMap) {
        logSkipped(name, "a definition that is no object");
        return;
    }
    const QVariantMap definition = value.toMap();
    QAction* action = findOrCreateAction(name);

    const QString script = stringMember(definition, "script", name).trimmed();
    // A definition without a script disables the action but leaves the data of an earlier
    // definition in place.
    if (script.isEmpty()) {
        action->setEnabled(false);
    } else {
        action->setData(script);
        // The new text replaces a function compiled from the old one, so the old source must not
        // be kept for putting back. The next trigger compiles the new text.
        scriptTexts_.remove(action);
        action->setEnabled(true);
    }
    const QString icon = stringMember(definition, "icon", name);
    if (!icon.isEmpty()) {
        action->setIcon(themeIcon(icon));
        action->setProperty("iconFile", icon);
    }
    const QString text = stringMember(definition, "text", name).trimmed();
    // Unlike the icon, the text and the tool tip are set even when the definition lacks them,
    // which clears those of an earlier definition.
    action->setText(text.isEmpty() ? QString() : QCoreApplication::translate("Actions", text.toUtf8().constData()));
    const QString toolTip = stringMember(definition, "tooltip", name).trimmed();
    action->setToolTip(toolTip.isEmpty() ? QString()
                                         : QCoreApplication::translate("Actions", toolTip.toUtf8().constData()));
    const auto kits = definition.constFind(QStringLiteral("kits"));
    if (kits != definition.constEnd()) {
        const QVariantList list = kits->toList();
        // The list is taken whole or not at all: one member that is no text rejects it. An empty
        // list passes, since all_of holds for it, and replaces an earlier list.
        const bool allText = kits->userType() == QMetaType::QVariantList &&
                             std::all_of(list.begin(), list.end(), [](const QVariant& kit) {
                                 return kit.userType() == QMetaType::QString;
                             });
        if (allText)
            action->setProperty("kits", kits->toStringList());
        else
            logSkipped(name, "kits");
    }
    const QString state = stringMember(definition, "state", name);
    // A state text that does not look like a function is passed over, and an earlier state script
    // stays.
    if (isFunctionLike(state)) {
        action->setProperty("state", state);
        stateTexts_.remove(action);
        stoppedStates_.remove(action);
    }
    // The holder of a list is hidden itself; what a menu shows are the entries that
    // createDynamicActions makes from this text.
    if (isFunctionLike(action->text())) {
        action->setProperty("dynamic", true);
        action->setVisible(false);
    }
}

QAction* SuperAction::findOrCreateAction(const QByteArray& rawName)
{
    const QByteArray name = rawName.trimmed();
    if (QAction* known = actions_.value(name))
        return known;
    // An action asked for before its definition is loaded shows its name as its text until
    // applyDefinition sets another. Key bindings and menus may thus name actions in any order.
    auto* action = new QAction(QString::fromUtf8(name), this);
    connect(action, &QAction::triggered, this, &SuperAction::onActionTriggered);
    actions_.insert(name, action);
    namesByAction_.insert(action, name);
    return action;
}

QByteArray SuperAction::nameOf(const QAction* action) const
{
    // Empty for entries and proxies, which are not registered; callers that want a name for those
    // go through ownerOf first.
    return namesByAction_.value(action);
}

QList<QByteArray> SuperAction::names() const
{
    return actions_.keys();
}

QAction* SuperAction::ownerOf(QAction* action)
{
    if (!action)
        return nullptr;
    // Follows one step only: the pointer set on an entry or proxy is returned as it is, without
    // asking that action for an owner of its own.
    const QVariant dynamic = action->property("dynamic");
    if (dynamic.userType() == QMetaType::QObjectStar) {
        if (auto* target = qobject_cast<QAction*>(dynamic.value<QObject*>()))
            return target;
    }
    return action;
}

bool SuperAction::isDynamicList(const QAction* action)
{
    const QVariant dynamic = action ? action->property("dynamic") : QVariant();
    return dynamic.userType() == QMetaType::Bool && dynamic.toBool();
}

bool SuperAction::isScripted(const QAction* action) const
{
    // The cast only serves the signature of ownerOf, which changes nothing on the action.
    const QAction* owner = ownerOf(const_cast<QAction*>(action));
    if (!owner)
        return false;
    const QVariant data = owner->data();
    return (data.userType() == QMetaType::QString && !data.toString().isEmpty()) || holdsFunction(data);
}

void SuperAction::onActionTriggered()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        trigger(action, QJSValue());
}

QJSValue SuperAction::evaluate(const QString& script, ScriptEngine::Budget budget, const QString& what)
{
    return window_->evaluate(script, budget, what);
}

void SuperAction::followEngine()
{
    // A window without an engine gets one here, so that the scripts that follow have somewhere to
    // run.
    if (!window_->scriptEngine())
        window_->resetScriptEngine();
    QJSEngine* current = window_->scriptEngine() ? window_->scriptEngine()->jsEngine() : nullptr;
    if (engine_ == current)
        return;
    // An engine that is still there gives its values back now; one that is
    // gone gave them back when it retired.
    if (engine_)
        dropCompiled();
    engine_ = current;
}

void SuperAction::dropCompiled()
{
    // The context object belongs to the old engine just as the functions do; callScript makes a
    // new one when it next needs it.
    context_ = QJSValue();
    for (QObject* object : qAsConst(compiled_)) {
        // The cast holds because keepCompiled takes nothing but actions and forgetCompiled removes
        // each as it is destroyed.
        auto* action = static_cast<QAction*>(object);
        // Only a function is replaced: a definition applied since the compilation has already put
        // a text here, which must stay.
        if (holdsFunction(action->data()))
            action->setData(scriptTexts_.value(action));
        if (holdsFunction(action->property("state"))) {
            const auto text = stateTexts_.constFind(action);
            // A text was noted only for registered actions. An entry or proxy that compiled its
            // owner's state for itself gets an invalid value instead, and so falls back to the
            // owner's property at its next refresh.
            action->setProperty("state", text == stateTexts_.constEnd() ? QVariant() : QVariant(*text));
        }
    }
    compiled_.clear();
}

void SuperAction::keepCompiled(QAction* action)
{
    // Menu entries and proxies come and go with every opening of their menu,
    // so the registry forgets each one as it goes.
    if (compiled_.contains(action))
        return;
    compiled_.insert(action);
    // dropCompiled empties the set but leaves the connections, so the same action can come here
    // again; the unique connection keeps it from being connected twice.
    connect(action, &QObject::destroyed, this, &SuperAction::forgetCompiled, Qt::UniqueConnection);
}

void SuperAction::forgetCompiled(QObject* action)
{
    // The action is already half destroyed when this signal comes, so the pointer serves as a key
    // and is not cast or read.
    compiled_.remove(action);
}

int SuperAction::compiledCount() const
{
    return compiled_.size();
}

QJSValue SuperAction::callScript(const QJSValue& function, QAction* action, const QJSValue& argument,
                                 ScriptEngine::Budget budget, const QString& what)
{
    QJSValue second = argument;
    if (second.isUndefined()) {
        // One object is shared by the calls that bring no argument, so what a script stores in it
        // is there for the next such call until the engine changes.
        if (context_.isUndefined())
            context_ = window_->newScriptObject();
        second = context_;
    }
    QJSValue result = window_->callScript(function, {window_->newScriptQObject(action), second}, budget, what);
    // An error becomes undefined, which trigger returns as an invalid value.
    return result.isError() ? QJSValue() : result;
}

QVariant SuperAction::trigger(QAction* action, const QJSValue& argument)
{
    if (!action)
        return QVariant();
    // The state script and the script itself may delete the action, as when a menu closes and
    // drops its entries; the guard is asked after each.
    QPointer<QAction> guard(action);
    // Running an action is the user asking for it: a state script that was
    // stopped gets its chance again.
    refreshState(action, true);
    if (!guard || !action->isEnabled())
        return QVariant();
    QAction* owner = ownerOf(action);
    const QString what = tr("the action \"%1\"").arg(QString::fromUtf8(nameOf(owner)));
    QVariant script = owner->data();
    if (script.userType() == QMetaType::QString) {
        const QString text = script.toString();
        const QJSValue value = evaluate(text, ScriptEngine::Budget::Command, what);
        // A text that is no function has done its work by being evaluated. It stays as text and is
        // evaluated again at the next trigger.
        if (!value.isCallable())
            return QVariant();
        scriptTexts_.insert(owner, text);
        owner->setData(QVariant::fromValue(value));
        keepCompiled(owner);
        script = owner->data();
    }
    if (!holdsFunction(script))
        return QVariant();
    // An entry with data carries that data as its text during the call. For an entry shown as
    // "Big" with the data "14", the script reads "14" from the action, and "Big" is put back
    // afterwards.
    const QVariant entryData = action->property("data");
    QString shownText;
    if (entryData.isValid()) {
        shownText = action->text();
        action->setText(entryData.toString());
    }
    const QJSValue result = callScript(script.value<QJSValue>(), action, argument, ScriptEngine::Budget::Command, what);
    if (guard && !shownText.isEmpty())
        action->setText(shownText);
    return result.toVariant();
}

QVariant SuperAction::triggerByName(const QByteArray& name, const QJSValue& argument)
{
    // An unknown name is registered on the way; having no script, it gives an invalid value.
    return trigger(findOrCreateAction(name), argument);
}

void SuperAction::updateActionState(QAction* action)
{
    refreshState(action, false);
}

void SuperAction::refreshState(QAction* action, bool retryStopped)
{
    if (!action)
        return;
    followEngine();
    QAction* owner = ownerOf(action);
    // A state script runs on every refresh of every menu and bar that shows
    // its action: once stopped, it would hold the program up each time.
    if (retryStopped)
        stoppedStates_.remove(owner);
    else if (stoppedStates_.contains(owner))
        return;
    // An entry or proxy uses a function it compiled itself, if it has one, and the owner's state
    // otherwise, be that a text or a function.
    QVariant state = action->property("state");
    if (action == owner || !holdsFunction(state))
        state = owner->property("state");
    if (!state.isValid())
        return;
    const QString what = tr("the state script of \"%1\"").arg(QString::fromUtf8(nameOf(owner)));
    if (state.userType() == QMetaType::QString) {
        const QString text = state.toString();
        const QJSValue value = evaluate(text, ScriptEngine::Budget::Refresh, what);
        if (window_->scriptStopped()) {
            // Marked on the owner, so the other entries and proxies of the same action skip the
            // script too.
            stoppedStates_.insert(owner);
            return;
        }
        if (value.isCallable()) {
            if (action == owner)
                stateTexts_.insert(action, text);
            // Kept on the action being refreshed. For an entry, the owner's text is left as it is
            // until the owner itself is refreshed.
            action->setProperty("state", QVariant::fromValue(value));
            keepCompiled(action);
        } else {
            // For a registered action this clears the state, so a text that yields no function is
            // not evaluated again.
            action->setProperty("state", QVariant());
        }
        state = action->property("state");
    }
    if (!holdsFunction(state))
        return;
    callScript(state.value<QJSValue>(), action, QJSValue(), ScriptEngine::Budget::Refresh, what);
    if (window_->scriptStopped())
        stoppedStates_.insert(owner);
}

QList<QAction*> SuperAction::createDynamicActions(QAction* holder)
{
    if (!holder)
        return {};
    followEngine();
    const QString what = tr("the list \"%1\"").arg(QString::fromUtf8(nameOf(holder)));
    // The list's text is evaluated at each call and its function is not kept, so it needs no
    // putting back when the engine changes.
    QJSValue result = evaluate(holder->text(), ScriptEngine::Budget::Refresh, what);
    if (result.isCallable())
        result = window_->callScript(result, {}, ScriptEngine::Budget::Refresh, what);
    if (auto* widgetAction = qobject_cast<QWidgetAction*>(result.toQObject())) {
        widgetAction->setProperty("dynamic", QVariant::fromValue(static_cast<QObject*>(holder)));
        if (QWidget* widget = widgetAction->defaultWidget()) {
            updateActionState(widgetAction);
            widget->setEnabled(widgetAction->isEnabled());
        }
        return {widgetAction};
    }
    QStringList strings;
    // A failed list shows one entry with the holder's name and the error in brackets, so the user
    // sees the failure instead of an empty menu.
    if (result.isError())
        strings.append(QStringLiteral("%1 [%2]").arg(QString::fromUtf8(nameOf(holder)), result.toString()));
    else
        strings = result.toVariant().toStringList();
    return entriesOf(holder, strings);
}

QList<QAction*> SuperAction::entriesOf(QAction* holder, const QStringList& strings)
{
    QList<QAction*> entries;
    QObject* parent = holder->parent();
    const QVariant owner = QVariant::fromValue(static_cast<QObject*>(holder));
    for (const QString& raw : strings) {
        const QString string = raw.trimmed();
        auto* entry = new QAction(parent);
        // Separators point at their list too, so whoever drops the entries
        // when the menu closes drops them as well.
        entry->setProperty("dynamic", owner);
        entries.append(entry);
        if (string.isEmpty()) {
            entry->setSeparator(true);
            continue;
        }
        QString text;
        QString data;
        QString icon;
        // The string {"text":"Big","data":"14"} gives an entry "Big" with the data "14"; a plain
        // Big is no JSON object and becomes the text itself. An object without a text shows the
        // whole string.
        const QJsonDocument json = QJsonDocument::fromJson(string.toUtf8());
        if (json.isObject()) {
            const QJsonObject object = json.object();
            text = object.value(QStringLiteral("text")).toString();
            data = object.value(QStringLiteral("data")).toString();
            icon = object.value(QStringLiteral("icon")).toString();
        } else {
            text = string;
        }
        entry->setText(text.isEmpty() ? string : text);
        if (!data.isEmpty())
            entry->setProperty("data", data);
        entry->setIcon(icon.isEmpty() ? holder->icon() : themeIcon(icon));
        // Set before the state is refreshed, so that a state script can still overrule it.
        entry->setEnabled(holder->data().isValid());
        updateActionState(entry);
        connect(entry, &QAction::triggered, this, &SuperAction::onActionTriggered);
    }
    return entries;
}

QAction* SuperAction::createProxyAction(QAction* action, QObject* parent)
{
    if (!action)
        return nullptr;
    // The look is copied once, and no connection here carries later changes of the action over to
    // the proxy.
    auto* proxy = new QAction(action->icon(), action->text(), parent ? parent : this);
    proxy->setToolTip(action->toolTip());
    proxy->setShortcut(action->shortcut());
    proxy->setProperty("dynamic", QVariant::fromValue(static_cast<QObject*>(action)));
    connect(proxy, &QAction::triggered, this, &SuperAction::onActionTriggered);
    return proxy;
}

QAction* SuperAction::createProxyAction(const QByteArray& name)
{
    return createProxyAction(findOrCreateAction(name), this);
}
