/*
 * Keeps the named argument texts of an action and turns them into the typed values that a
 * candidate method needs. Texts come in through setArgument(), which fills the first count_ slots
 * of arguments_; slots past that count are leftovers whose buffers wait for reuse.
 * invocationArguments() matches the texts to parameter names, fills gaps from the defaults and
 * passes each text to convertArgument(). The resulting ActionArgument then hands out its address
 * through data().
 */
#include "terminal/emulator/ActionParser.h"

#include <QMetaType>

#include <cstring>

// The pointer leads into this object, so it holds only while the ActionArgument stays alive and in
// place. typeId selects the member, which must be the one convertArgument() wrote.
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
{
    setArguments(arguments);
}

ActionParser::~ActionParser() = default;

void ActionParser::setArguments(const Arguments& arguments)
{
    // Only the count drops to zero; names and buffers stay in the slots for the calls below.
    clearArguments();
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it)
        setArgument(it.key(), it.value().constData(), it.value().size());
}

// Copies length bytes, so value needs no terminating zero.
void ActionParser::setArgument(const QByteArray& name, const char* value, int length)
{
    Argument* slot = nullptr;
    // Slots from count_ on hold stale names and must not match. The shared-buffer test comes first
    // because it spares the byte comparison.
    for (int i = 0; i < count_ && !slot; ++i) {
        const QByteArray& taken = arguments_[size_t(i)].name;
        if (taken.isSharedWith(name) || taken == name)
            slot = &arguments_[size_t(i)];
    }
    if (!slot) {
        // With three slots and count_ at 2, a new name takes slot 2 and nothing grows. Growing can
        // move the slots, so the pointer is taken afterwards.
        if (size_t(count_) == arguments_.size())
            arguments_.emplace_back();
        slot = &arguments_[size_t(count_++)];
        // The names come from the pattern: a reused slot mostly has it already.
        if (!slot->name.isSharedWith(name))
            slot->name = name;
    }
    // The slot's buffer is reused unless a call still holds it.
    if (slot->text.isDetached() && slot->text.capacity() >= length) {
        slot->text.resize(length);
        std::memcpy(slot->text.data(), value, size_t(length));
    } else {
        // A fresh buffer leaves the old text unchanged for whoever still shares it.
        slot->text = QByteArray(value, length);
    }
}

// The pointer refers to a live slot, so a later setArgument() can change or invalidate it.
const QByteArray* ActionParser::find(const QByteArray& key) const
{
    for (int i = 0; i < count_; ++i) {
        if (arguments_[size_t(i)].name == key)
            return &arguments_[size_t(i)].text;
    }
    return nullptr;
}

ActionParser::Arguments ActionParser::arguments() const
{
    Arguments map;
    for (int i = 0; i < count_; ++i)
        map.insert(arguments_[size_t(i)].name, arguments_[size_t(i)].text);
    return map;
}

QVariant ActionParser::value(const QByteArray& key) const
{
    const QByteArray* text = find(key);
    // An absent key gives an invalid QVariant, an empty text a valid one.
    return text ? QVariant(*text) : QVariant();
}

bool ActionParser::invocationArguments(const QList<QByteArray>& parameterNames, const QList<int>& parameterTypes,
    const QList<QByteArray>& parameterTypeNames, const Arguments& defaults, std::vector<ActionArgument>& output) const
{
    // Counts the distinct names of action and defaults together. Two arguments plus one default of
    // another name make 3: a candidate with two parameters is refused here, and one with four
    // fails in the loop below.
    int merged = count_;
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (!find(it.key()))
            ++merged;
    }
    if (parameterNames.size() < merged)
        return false;
    output.resize(size_t(parameterNames.size()));
    for (int i = 0; i < parameterNames.size(); ++i) {
        const QByteArray* text = find(parameterNames[i]);
        if (!text) {
            auto it = defaults.constFind(parameterNames[i]);
            // A refusal here leaves output partly overwritten, so its content counts only when the
            // result is true.
            if (it == defaults.constEnd())
                return false;
            text = &it.value();
        }
        int type = parameterTypes[i];
        // Built-in type ids convert by number; an unknown type (0) or a registered one goes by its
        // type name. An unsupported type does not make this function return false: its value just
        // ends up with typeId 0.
        if (type != 0 && type < QMetaType::User)
            convertArgument(type, *text, output[size_t(i)]);
        else
            output[size_t(i)] = convertArgument(parameterTypeNames[i], *text);
    }
    return true;
}

// Parameter texts are mostly short runs of digits: those are read here without
// the copy that a general conversion makes.
static int toInt(const QByteArray& text)
{
    // Nine digits reach at most 999999999, which fits an int, so the loop cannot overflow.
    if (text.size() > 0 && text.size() <= 9) {
        int value = 0;
        for (char c : text) {
            // A sign, a space or another character hands the whole text to the general conversion.
            if (c < '0' || c > '9')
                return text.toInt();
            // For "42", value goes from 0 to 4 and then to 42.
            value = value * 10 + (c - '0');
        }
        return value;
    }
    return text.toInt();
}

ActionArgument ActionParser::convertArgument(int typeId, const QByteArray& text)
{
    ActionArgument argument;
    convertArgument(typeId, text, argument);
    return argument;
}

// Writes only the member that belongs to typeId. The others keep values from earlier calls, so a
// reused slot must be read through its typeId.
void ActionParser::convertArgument(int typeId, const QByteArray& text, ActionArgument& argument)
{
    argument.typeId = typeId;
    switch (typeId) {
    case QMetaType::Bool: {
        // An empty text, "0" and "false" in any letter case are false; everything else is true,
        // even "00" or "no".
        argument.boolValue = !(text.isEmpty() || text == "0" || text.toLower() == "false");
        break;
    }
    case QMetaType::Int:
        argument.intValue = toInt(text);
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
        // Only the first byte counts, taken as unsigned: 0 to 255.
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
}

ActionArgument ActionParser::convertArgument(const QByteArray& typeName, const QByteArray& text)
{
    // The enum travels as an int, so its text must be a number; a word such as "horizontal"
    // converts to 0.
    if (typeName == "Qt::Orientation")
        return convertArgument(QMetaType::Int, text);
    return ActionArgument();
}
