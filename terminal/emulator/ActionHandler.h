#pragma once

#include "terminal/emulator/ActionParser.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaMethod>

#include <vector>

// The mixin through which an object runs an action (a method named by text,
// with named argument texts) on its own meta-methods. The class that mixes it
// in must be a QObject; the walk over the class hierarchy goes on through the
// bases whose names begin with "Super".
class ActionHandler {
public:
    struct Method {
        QMetaMethod method;
        QList<QByteArray> parameterNames;
        QList<int> parameterTypes;
        QList<QByteArray> parameterTypeNames;
        int returnType = 0;
        // The class's own call function and the method's index within it: a
        // command runs once per control sequence, so the call skips the
        // object's generic dispatch.
        void (*call)(QObject*, QMetaObject::Call, int, void**) = nullptr;
        int localIndex = -1;
    };
    // By bare method name; each list is in the order the candidates are tried.
    using MethodTable = QHash<QByteArray, std::vector<Method>>;

    virtual ~ActionHandler();
    // One table per class, built once and shared by its instances.
    virtual const MethodTable& methodTable() const = 0;
    virtual const QList<QByteArray>& actionScopes() const = 0;
    virtual ActionParser::Arguments defaultArguments(const QByteArray& name) const;
    // True when a candidate accepted the arguments and was called. result, when
    // given, gets the return value (null for a void method).
    virtual bool invokeAction(const ActionParser& action, QVariant* result = nullptr);

    // The candidate that invokeAction picks for an action of this name and
    // these argument names, and for each of its parameters the position of its
    // argument. A caller whose actions keep their names (a pattern's groups)
    // resolves once and then calls invokeResolved with fresh values.
    struct Resolved {
        const MethodTable* table = nullptr;
        const Method* method = nullptr;
        std::vector<int> order;
    };
    // False when the action has defaults (they may change from call to call),
    // its scope is refused or no candidate takes it.
    bool resolveAction(const ActionParser& action, Resolved& resolved);
    // Calls a resolved method with one value per parameter; false when a value is missing.
    bool invokeResolved(const Method& method, std::vector<ActionArgument>& arguments);

protected:
    MethodTable buildMethodTable() const;

private:
    // The object behind the mixin, found once: an action runs per control sequence.
    QObject* object() const;
    void call(QObject* object, const Method& method, void** argv, std::vector<ActionArgument>& arguments,
        QVariant* result);
    mutable QObject* object_ = nullptr;
};
