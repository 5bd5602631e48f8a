/*
 * Calls the script function of a palette provider and converts what it returns into list rows.
 * sendEvent first drops events the provider has not asked for, then fetches the function from a
 * process-wide cache, or evaluates the provider's script to get it, and calls it with the event,
 * the filter text and a row object. rowsOf takes the answer apart separately, without touching the
 * cache. Cached functions are tied to their script engine and are removed when it retires.
 */
#include "actions/PaletteProvider.h"

#include "actions/CommandListModel.h"
#include "actions/EngineRetirement.h"
#include "app/Palette.h"
#include "kit/MainWindow.h"
#include "kit/ScriptEngine.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <map>

namespace {

// A function belongs to the engine that made it: a provider used from
// another main window gets its own, and one whose engine is gone is made anew.
struct ProviderFunction {
    // Does not keep the provider alive; an expired pointer marks the entry as stale.
    std::weak_ptr<Palette> provider;
    QPointer<QJSEngine> engine;
    // Holds whatever the script evaluated to, callable or not; sendEvent checks before calling.
    QJSValue function;
};

// Keyed by the provider's address, with one entry for each engine the provider has been used in,
// hence a multimap. The second static exists for its initializer, which connects to the retirement
// signal exactly once, on first use.
std::multimap<const Palette*, ProviderFunction>& providerFunctions()
{
    static std::multimap<const Palette*, ProviderFunction> functions;
    static const bool following = [] {
        // A function dies with its engine, before the engine goes.
        QObject::connect(EngineRetirement::instance(), &EngineRetirement::retiring, [](QJSEngine* engine) {
            // Values of the retiring engine have to be released while it still exists. erase
            // returns the next entry, so the iterator is advanced only when nothing was removed.
            for (auto it = functions.begin(); it != functions.end();) {
                if (it->second.engine == engine)
                    it = functions.erase(it);
                else
                    ++it;
            }
        });
        return true;
    }();
    Q_UNUSED(following);
    return functions;
}

// The provider as named in the message of a stop: by the prefix that calls it.
QString nameOf(const Palette& provider)
{
    return QCoreApplication::translate("PaletteProvider", "the palette provider \"%1\"").arg(provider.trigger);
}

// Finds the function for this provider in the window's current engine, creating the engine first
// if the window has none.
QJSValue functionOf(MainWindow* window, const std::shared_ptr<Palette>& provider)
{
    if (!window->scriptEngine())
        window->resetScriptEngine();
    QJSEngine* engine = window->scriptEngine() ? window->scriptEngine()->jsEngine() : nullptr;
    auto& functions = providerFunctions();
    // Stale entries go before the lookup, since a new provider may be allocated at the address of
    // a deleted one and would otherwise be given its function.
    for (auto it = functions.begin(); it != functions.end();) {
        if (it->second.provider.expired())
            it = functions.erase(it);
        else
            ++it;
    }
    const auto range = functions.equal_range(provider.get());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.engine == engine)
            return it->second.function;
    }
    // The result is stored without looking at it, so a script that fails is not run again on each
    // event.
    const QJSValue function = window->evaluate(provider->script, ScriptEngine::Budget::Refresh, nameOf(*provider));
    functions.emplace(provider.get(), ProviderFunction{provider, engine, function});
    return function;
}

} // namespace

// An undefined result can mean that the event was not wanted, that nothing was callable, or that
// the function itself returned nothing; the caller cannot tell these apart.
QJSValue PaletteProvider::sendEvent(MainWindow* window, const std::shared_ptr<Palette>& provider, const QString& event,
                                    const QString& filter, const RowData& row)
{
    if (!provider || !window)
        return QJSValue();
    // An empty list means all events. Names are compared without regard to case, so "Select"
    // matches "select". The test comes before functionOf so that an unwanted event neither creates
    // an engine nor evaluates the script.
    if (!provider->events.isEmpty()) {
        bool wanted = false;
        for (const QString& name : provider->events)
            wanted = wanted || name.compare(event, Qt::CaseInsensitive) == 0;
        if (!wanted)
            return QJSValue();
    }
    const QJSValue function = functionOf(window, provider);
    if (!function.isCallable())
        return QJSValue();
    // The function gets an object even when there is no row, so reading its title gives undefined
    // instead of throwing.
    QJSValue item = window->newScriptObject();
    if (row.present) {
        item.setProperty(QStringLiteral("title"), row.title);
        item.setProperty(QStringLiteral("subtitle"), row.subtitle);
        item.setProperty(QStringLiteral("data"), window->toScriptValue(row.data));
    }
    return window->callScript(function, {QJSValue(event), QJSValue(filter), item}, ScriptEngine::Budget::Refresh,
                              nameOf(*provider));
}

// The caller owns the returned list. An empty array gives an empty list, which differs from the
// null for an answer that is no array. For example, ["Open", null, {title: "Save", icon: "disk"}]
// gives two rows, "Open" and "Save", and sets hasIcons.
ListModel::Items* PaletteProvider::rowsOf(const QJSValue& answer, bool* hasIcons)
{
    *hasIcons = false;
    if (!answer.isArray())
        return nullptr;
    auto* rows = new ListModel::Items;
    const int length = answer.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue element = answer.property(quint32(i));
        if (element.isNull() || element.isUndefined())
            continue;
        QString title;
        QString subtitle;
        QString icon;
        QVariant data;
        // Plain values become a title only. An inner array goes the same way, as its joined text:
        // ["a", "b"] turns into "a,b".
        if (element.isObject() && !element.isArray()) {
            title = element.property(QStringLiteral("title")).toString();
            subtitle = element.property(QStringLiteral("subtitle")).toString();
            icon = element.property(QStringLiteral("icon")).toString();
            const QJSValue value = element.property(QStringLiteral("data"));
            data = value.isUndefined() ? QVariant() : value.toVariant();
            // Converting an undefined property to a string yields the word "undefined", so absent
            // members are cleared again here and below.
            if (element.property(QStringLiteral("title")).isUndefined())
                title.clear();
            if (element.property(QStringLiteral("subtitle")).isUndefined())
                subtitle.clear();
            if (element.property(QStringLiteral("icon")).isUndefined())
                icon.clear();
        } else {
            title = element.toString();
        }
        // Rows without a title are dropped before the icon is counted, so an icon on such an
        // element does not set hasIcons.
        if (title.isEmpty())
            continue;
        *hasIcons = *hasIcons || !icon.isEmpty();
        rows->append(CommandListModel::makeRow(CommandListModel::ProviderRow, title, subtitle, icon, data));
    }
    return rows;
}
