#include "terminal/emulator/ActionParser.h"

#include <QMetaType>

void* ActionArgument::data()
{
    switch (typeId) {
    case QMetaType::Bool:
        return &boolValue;
    case QMetaType::Int:
        return &intValue;
    case QMetaType::LongLong:
        return &longValue;
    case QMetaType::ULongLong:
        return &ulongValue;
    case QMetaType::QString:
        return &string;
    case QMetaType::QByteArray:
        return &bytes;
    case QMetaType::Char:
    case QMetaType::UChar:
        return &charValue;
    case QMetaType::QVariant:
        return &variant;
    default:
        return nullptr;
    }
}

ActionParser::ActionParser(const QByteArray& scope)
    : scope_(scope)
{
}

ActionParser::ActionParser(const QByteArray& scope, const QByteArray& name, const Arguments& arguments)
    : name_(name)
    , scope_(scope)
    , arguments_(arguments)
{
}

ActionParser::~ActionParser() = default;

void ActionParser::setArguments(const Arguments& arguments)
{
    if (!arguments_.isSharedWith(arguments))
        arguments_ = arguments;
}

QVariant ActionParser::value(const QByteArray& key) const
{
    auto it = arguments_.constFind(key);
    return it == arguments_.constEnd() ? QVariant() : QVariant(it.value());
}

bool ActionParser::invocationArguments(const QList<QByteArray>& parameterNames, const QList<int>& parameterTypes,
    const QList<QByteArray>& parameterTypeNames, Arguments defaults, std::vector<ActionArgument>& output) const
{
    Arguments merged = arguments_;
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (!merged.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    if (parameterNames.size() < merged.size())
        return false;
    output.resize(size_t(parameterNames.size()));
    for (int i = 0; i < parameterNames.size(); ++i) {
        auto it = merged.constFind(parameterNames[i]);
        if (it == merged.constEnd())
            return false;
        int type = parameterTypes[i];
        if (type != 0 && type < QMetaType::User)
            output[size_t(i)] = convertArgument(type, it.value());
        else
            output[size_t(i)] = convertArgument(parameterTypeNames[i], it.value());
    }
    return true;
}

ActionArgument ActionParser::convertArgument(int typeId, const QByteArray& text)
{
    ActionArgument argument;
    argument.typeId = typeId;
    switch (typeId) {
    case QMetaType::Bool: {
        QByteArray lower = text.toLower();
        argument.boolValue = !(text.isEmpty() || text == "0" || lower == "false");
        break;
    }
    case QMetaType::Int:
        argument.intValue = text.toInt();
        break;
    case QMetaType::LongLong:
        argument.longValue = text.toLongLong();
        break;
    case QMetaType::ULongLong:
        argument.ulongValue = text.toULongLong();
        break;
    case QMetaType::QString:
        argument.string = QString::fromUtf8(text);
        break;
    case QMetaType::QByteArray:
        argument.bytes = text;
        break;
    case QMetaType::Char:
    case QMetaType::UChar:
        argument.charValue = text.isEmpty() ? 0 : uchar(text[0]);
        break;
    case QMetaType::QVariant:
        argument.variant = QVariant(text);
        break;
    default:
        // No conversion: the candidate is refused when it is called.
        argument.typeId = 0;
        break;
    }
    return argument;
}

ActionArgument ActionParser::convertArgument(const QByteArray& typeName, const QByteArray& text)
{
    if (typeName == "Qt::Orientation")
        return convertArgument(QMetaType::Int, text);
    return ActionArgument();
}
