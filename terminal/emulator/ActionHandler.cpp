#include "terminal/emulator/ActionHandler.h"

#include <QMetaObject>
#include <QMetaType>
#include <QObject>

#include <algorithm>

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

bool ActionHandler::invokeAction(const ActionParser& action, QVariant* result)
{
    const QList<QByteArray>& scopes = actionScopes();
    if (!scopes.contains(action.scope()))
        return false;
    QObject* object = this->object();
    if (!object)
        return false;
    const MethodTable& table = methodTable();
    auto found = table.constFind(action.name());
    if (found == table.constEnd())
        return false;
    // One command per control sequence: the argument slots are reused.
    thread_local std::vector<ActionArgument> arguments;
    const ActionParser::Arguments defaults = defaultArguments(action.name());
    for (const Method& candidate : found.value()) {
        // Without defaults only a candidate with exactly the given parameters
        // can fit: the others are not even tried.
        if (defaults.isEmpty() && candidate.parameterNames.size() != action.argumentCount())
            continue;
        if (!action.invocationArguments(candidate.parameterNames, candidate.parameterTypes,
                candidate.parameterTypeNames, defaults, arguments))
            continue;
        // The meta-object call takes at most ten arguments, each with a value.
        if (arguments.size() > 10)
            continue;
        void* argv[11] = {nullptr};
        bool complete = true;
        for (size_t i = 0; i < arguments.size(); ++i) {
            argv[i + 1] = arguments[i].data();
            complete = complete && argv[i + 1];
        }
        if (!complete)
            continue;
        const int returnType = candidate.returnType;
        void* returnValue = nullptr;
        if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType && result)
            returnValue = QMetaType::create(returnType);
        argv[0] = returnValue;
        if (candidate.call)
            candidate.call(object, QMetaObject::InvokeMetaMethod, candidate.localIndex, argv);
        else
            QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, candidate.method.methodIndex(), argv);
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
        return true;
    }
    return false;
}
