#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <vector>

class QMetaMethod;

// One argument value of an invocation, held in place so that a call needs no
// heap allocation for the common types; typeId 0 means "no value".
struct ActionArgument {
    int typeId = 0;
    bool boolValue = false;
    int intValue = 0;
    qlonglong longValue = 0;
    qulonglong ulongValue = 0;
    uchar charValue = 0;
    QByteArray bytes;
    QString string;
    QVariant variant;

    // Address of the value for the meta-call; null when there is none.
    void* data();
};

// An action: a scope word, a method name and named argument texts. The
// commander keeps one with the scope "terminal" and refills it for every
// recognised sequence; ActionHandler invokes it.
class ActionParser {
public:
    using Arguments = QMap<QByteArray, QByteArray>;

    explicit ActionParser(const QByteArray& scope);
    ActionParser(const QByteArray& scope, const QByteArray& name, const Arguments& arguments);
    virtual ~ActionParser();

    const QByteArray& name() const { return name_; }
    const QByteArray& scope() const { return scope_; }
    Arguments arguments() const;
    void setName(const QByteArray& name)
    {
        if (!name_.isSharedWith(name))
            name_ = name;
    }
    void setArguments(const Arguments& arguments);
    // Refills the arguments one by one without building a map; a name given
    // again replaces its earlier value.
    void clearArguments() { count_ = 0; }
    void setArgument(const QByteArray& name, const char* value, int length);
    bool contains(const QByteArray& key) const { return find(key) != nullptr; }
    int argumentCount() const { return count_; }
    QVariant value(const QByteArray& key) const;

    // One value per parameter of the candidate, in parameter order; false when
    // the candidate's parameter names are not exactly the argument names (with
    // the defaults added for names the action lacks).
    bool invocationArguments(const QList<QByteArray>& parameterNames, const QList<int>& parameterTypes,
        const QList<QByteArray>& parameterTypeNames, const Arguments& defaults, std::vector<ActionArgument>& output) const;

    static ActionArgument convertArgument(int typeId, const QByteArray& text);
    static ActionArgument convertArgument(const QByteArray& typeName, const QByteArray& text);
    // The same, into an argument slot that is reused from call to call.
    static void convertArgument(int typeId, const QByteArray& text, ActionArgument& argument);

private:
    struct Argument {
        QByteArray name;
        QByteArray text;
    };
    const QByteArray* find(const QByteArray& key) const;

    QByteArray name_;
    QByteArray scope_;
    // A command has a handful of arguments: a short list, its slots reused.
    std::vector<Argument> arguments_;
    int count_ = 0;
};
