#include "terminal/emulator/ActionHandler.h"

#include <QMetaObject>
#include <QMetaType>
#include <QObject>

#include <algorithm>
#include <array>
#include <cstdint>

ActionHandler::~ActionHandler() = default;

ActionParser::Arguments ActionHandler::defaultArguments(const QByteArray&) const
{
    return {};
}

ActionHandler::MethodTable ActionHandler::buildMethodTable() const
{
    MethodTable table;
    auto* object = dynamic_cast<const QObject*>(this);
    if (!object)
        return table;
    // Entries are found last-added first: bases before the derived class, and
    // within a class from the highest method index down, so the shortest clone
    // of a method with default parameters is tried first.
    for (const QMetaObject* meta = object->metaObject(); meta;) {
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            QMetaMethod method = meta->method(i);
            Method entry;
            entry.method = method;
            entry.parameterNames = method.parameterNames();
            entry.returnType = method.returnType();
            entry.call = meta->d.static_metacall;
            entry.localIndex = i - meta->methodOffset();
            for (int p = 0; p < method.parameterCount(); ++p) {
                entry.parameterTypes.append(method.parameterType(p));
                entry.parameterTypeNames.append(method.parameterTypes().value(p));
            }
            auto& candidates = table[method.name()];
            candidates.insert(candidates.begin(), entry);
        }
        meta = meta->superClass();
        if (meta && !QByteArray(meta->className()).startsWith("Super"))
            break;
    }
    return table;
}

QObject* ActionHandler::object() const
{
    if (!object_)
        object_ = dynamic_cast<QObject*>(const_cast<ActionHandler*>(this));
    return object_;
}

namespace {

// What an action of one name with one list of argument names resolved to:
// the candidate that took it and, for each of the candidate's parameters, the
// argument it gets. The entry holds the names, so that their data cannot be
// freed and reused for other names while it lives: the same data means the
// same names. Commands come from a pattern whose names never change, so the
// search by name runs once per command and argument set, not per sequence. An
// entry is only made for an accepted scope, so its scope needs no new check.
struct Binding {
    const ActionHandler::MethodTable* table = nullptr;
    QByteArray scope;
    QByteArray name;
    std::vector<QByteArray> argumentNames;
    const ActionHandler::Method* method = nullptr;
    std::vector<int> order;

    bool matches(const ActionHandler::MethodTable& t, const ActionParser& action) const
    {
        if (table != &t || !name.isSharedWith(action.name()) || !scope.isSharedWith(action.scope())
            || int(argumentNames.size()) != action.argumentCount())
            return false;
        for (size_t i = 0; i < argumentNames.size(); ++i) {
            if (!argumentNames[i].isSharedWith(action.argumentName(int(i))))
                return false;
        }
        return true;
    }

    void bind(const ActionHandler::MethodTable& t, const ActionParser& action, const ActionHandler::Method& m)
    {
        table = &t;
        scope = action.scope();
        name = action.name();
        argumentNames.resize(size_t(action.argumentCount()));
        for (int i = 0; i < action.argumentCount(); ++i)
            argumentNames[size_t(i)] = action.argumentName(i);
        method = &m;
        order.resize(size_t(m.parameterNames.size()));
        for (int i = 0; i < m.parameterNames.size(); ++i)
            order[size_t(i)] = action.indexOf(m.parameterNames[i]);
    }
};

// A few entries per thread, chosen by the name's data: a terminal's stream
// mixes a handful of commands. The tables are per class and live for the
// program, so an entry stays valid whichever handler made it.
Binding& bindingSlot(const QByteArray& name)
{
    constexpr size_t slotCount = 32;
    thread_local std::array<Binding, slotCount> bindings;
    return bindings[(reinterpret_cast<uintptr_t>(name.constData()) >> 4) % slotCount];
}

// Pointers to the argument values for the meta-call; false when one of them
// has no value or there are too many for the call.
bool collectArgv(std::vector<ActionArgument>& arguments, void** argv)
{
    if (arguments.size() > 10)
        return false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        argv[i + 1] = arguments[i].data();
        if (!argv[i + 1])
            return false;
    }
    return true;
}

} // namespace

bool ActionHandler::invokeAction(const ActionParser& action, QVariant* result)
{
    QObject* object = this->object();
    if (!object)
        return false;
    const MethodTable& table = methodTable();
    // One command per control sequence: the argument slots are reused.
    thread_local std::vector<ActionArgument> arguments;
    void* argv[11] = {nullptr};
    const ActionParser::Arguments defaults = defaultArguments(action.name());
    const Method* chosen = nullptr;
    // Defaults may differ from call to call: only an action without them is bound.
    Binding* binding = defaults.isEmpty() ? &bindingSlot(action.name()) : nullptr;
    const bool bound = binding && binding->matches(table, action);
    if (!bound && !actionScopes().contains(action.scope()))
        return false;
    if (bound) {
        const Method& m = *binding->method;
        arguments.resize(binding->order.size());
        for (size_t i = 0; i < binding->order.size(); ++i) {
            ActionParser::convertParameter(m.parameterTypes[int(i)], m.parameterTypeNames[int(i)],
                action.argumentText(binding->order[i]), arguments[i]);
        }
        if (collectArgv(arguments, argv))
            chosen = &m;
    }
    if (!chosen) {
        auto found = table.constFind(action.name());
        if (found == table.constEnd())
            return false;
        for (const Method& candidate : found.value()) {
            // Without defaults only a candidate with exactly the given parameters
            // can fit: the others are not even tried.
            if (defaults.isEmpty() && candidate.parameterNames.size() != action.argumentCount())
                continue;
            if (!action.invocationArguments(candidate.parameterNames, candidate.parameterTypes,
                    candidate.parameterTypeNames, defaults, arguments))
                continue;
            if (!collectArgv(arguments, argv))
                continue;
            chosen = &candidate;
            if (binding)
                binding->bind(table, action, candidate);
            break;
        }
        if (!chosen)
            return false;
    }
    call(object, *chosen, argv, arguments, result);
    return true;
}

void ActionHandler::call(QObject* object, const Method& method, void** argv, std::vector<ActionArgument>& arguments,
    QVariant* result)
{
    const int returnType = method.returnType;
    void* returnValue = nullptr;
    if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType && result)
        returnValue = QMetaType::create(returnType);
    argv[0] = returnValue;
    if (method.call)
        method.call(object, QMetaObject::InvokeMetaMethod, method.localIndex, argv);
    else
        QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, method.method.methodIndex(), argv);
    // Let go of the texts, so that the action record can reuse its buffers.
    for (ActionArgument& argument : arguments) {
        if (argument.typeId == QMetaType::QByteArray)
            argument.bytes = QByteArray();
    }
    if (result) {
        *result = returnValue ? QVariant(returnType, returnValue) : QVariant();
        if (returnValue)
            QMetaType::destroy(returnType, returnValue);
    }
}

bool ActionHandler::resolveAction(const ActionParser& action, Resolved& resolved)
{
    resolved = Resolved();
    if (!object() || !defaultArguments(action.name()).isEmpty() || !actionScopes().contains(action.scope()))
        return false;
    const MethodTable& table = methodTable();
    auto found = table.constFind(action.name());
    if (found == table.constEnd())
        return false;
    // The same walk as invokeAction's, so that both pick the same candidate.
    std::vector<ActionArgument> arguments;
    void* argv[11] = {nullptr};
    for (const Method& candidate : found.value()) {
        if (candidate.parameterNames.size() != action.argumentCount())
            continue;
        if (!action.invocationArguments(candidate.parameterNames, candidate.parameterTypes,
                candidate.parameterTypeNames, {}, arguments)
            || !collectArgv(arguments, argv))
            continue;
        resolved.table = &table;
        resolved.method = &candidate;
        for (const QByteArray& name : candidate.parameterNames)
            resolved.order.push_back(action.indexOf(name));
        return true;
    }
    return false;
}

bool ActionHandler::invokeResolved(const Method& method, std::vector<ActionArgument>& arguments)
{
    void* argv[11] = {nullptr};
    QObject* object = this->object();
    if (!object || !collectArgv(arguments, argv))
        return false;
    call(object, method, argv, arguments, nullptr);
    return true;
}
