/*
 * Builds a terminal type from a JSON file: the compiled pattern that matches host input, the
 * device attribute replies and the byte sequences sent for keys. The load function reads each
 * section in turn and finally sets the name, from which the family and the level follow. A file
 * that cannot be read or is not an object gives no definition, while a missing or malformed
 * section is merely skipped. The refs of a pattern are turned into named groups placed ahead of
 * the match text, so both must always be joined in the same way.
 */
#include "terminal/emulator/TermDefinition.h"

#include "app/JsonFile.h"
#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/KeySequenceCode.h"
#include "text/regex/ByteSet.h"

#include <json/value.h>

#include <algorithm>

// DUPNAMES, MULTILINE and NO_AUTO_CAPTURE: only named groups capture, and one
// parameter name may appear in several alternatives.
static constexpr uint32_t patternOptions = 0x2440;

TermDefinition::TermDefinition() = default;
TermDefinition::~TermDefinition() = default;

// One shared instance, made on first use and kept until the program ends; callers must not delete
// it.
const TermDefinition* TermDefinition::builtin()
{
    static const TermDefinition empty;
    return &empty;
}

void TermDefinition::setName(const QByteArray& value)
{
    // Lower-cased before the prefix tests, so "VT220" falls in the Vt family, and level() can
    // count on a two-letter prefix.
    name = value.toLower();
    if (name.startsWith("ansi"))
        family = Ansi;
    else if (name.startsWith("vt"))
        family = Vt;
    else if (name.startsWith("xterm"))
        family = Xterm;
    else
        family = Other;
}

// The hundreds of the number after "vt": "vt220" gives 2, "vt102" gives 1, and "vt52" gives 0, as
// does a name without digits. Families other than Vt and Xterm have no level and give -1.
int TermDefinition::level() const
{
    if (family == Vt) {
        // At most six digits are read, which keeps the number within an int; whatever follows the
        // digits is ignored.
        int i = 2;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 8)
            ++i;
        return name.mid(2, i - 2).toInt() / 100;
    }
    return family == Xterm ? 4 : -1;
}

// Each ref becomes a group that never matches where it stands ({0}) and that
// "match" calls as a subroutine, in the byte order of the ref names.
static QByteArray refsPrefix(const Json::Value& refs)
{
    QByteArray text;
    if (!refs.isObject())
        return text;
    std::vector<std::string> names = refs.getMemberNames();
    std::sort(names.begin(), names.end());
    // A ref "num" with the text "[0-9]+" becomes "(?<num>[0-9]+){0}". A ref that is not a string
    // is left out, so a match that calls it refers to a group that does not exist.
    for (const std::string& name : names) {
        const Json::Value& value = refs[name];
        if (value.isString())
            text += "(?<" + QByteArray::fromStdString(name) + ">" + QByteArray::fromStdString(value.asString()) + "){0}";
    }
    return text;
}

// Returns null for an empty match and for a pattern that does not compile, so callers must test
// the result.
std::unique_ptr<InputPattern> TermDefinition::compilePatternWithRefs(const QByteArray& match, const Json::Value& refs)
{
    if (match.isEmpty())
        return nullptr;
    auto pattern = std::make_unique<InputPattern>(refsPrefix(refs) + match, patternOptions);
    if (!pattern->isValid())
        return nullptr;
    return pattern;
}

// Group names that stand for command names too long for a group name; a
// name that does not name a command (lower-case first letter) is ignored.
static std::map<QByteArray, QByteArray> commandAliases(const Json::Value& aliases)
{
    std::map<QByteArray, QByteArray> table;
    if (!aliases.isObject())
        return table;
    for (const std::string& name : aliases.getMemberNames()) {
        const Json::Value& value = aliases[name];
        if (!value.isString() || name.empty() || !(name[0] >= 'A' && name[0] <= 'Z') || value.asString().empty())
            continue;
        table.emplace(QByteArray::fromStdString(name), QByteArray::fromStdString(value.asString()));
    }
    return table;
}

void TermDefinition::readOutputKeys(const Json::Value& output, const char* mode)
{
    const Json::Value& table = output.isObject() ? output[mode] : Json::Value::nullSingleton();
    if (!table.isObject())
        return;
    // Any mode other than "normal" fills the application table.
    auto& keys = qstrcmp(mode, "normal") == 0 ? normalKeys : applicationKeys;
    std::vector<std::string> names = table.getMemberNames();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const Json::Value& value = table[name];
        if (!value.isString() || value.asString().empty())
            continue;
        // The tables are keyed by a single code, so a name that encodes to no key or to a sequence
        // of several is skipped.
        std::vector<uint16_t> codes = KeySequenceCode::encode(QString::fromStdString(name));
        if (codes.size() != 1)
            continue;
        keys.emplace(codes[0], QByteArray::fromStdString(value.asString()));
    }
}

std::unique_ptr<TermDefinition> TermDefinition::load(const QString& path, const QString& baseName)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return nullptr;
    auto definition = std::make_unique<TermDefinition>();
    // Indexing the mutable root with an absent name adds a null member, which then fails the type
    // tests below.
    const Json::Value& replies = root["deviceAttributes"];
    if (replies.isArray()) {
        for (const Json::Value& reply : replies) {
            if (reply.isString())
                definition->deviceAttributes.append(QByteArray::fromStdString(reply.asString()));
        }
    } else if (replies.isObject()) {
        // An array keeps the order of the file, but an object's replies are ordered by the bytes
        // of their keys: "10" comes before "2".
        std::vector<std::string> names = replies.getMemberNames();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (replies[name].isString())
                definition->deviceAttributes.append(QByteArray::fromStdString(replies[name].asString()));
        }
    }
    const Json::Value& input = root["input"];
    // The object test must come first, because looking up a member of a value of another type is
    // an error in JsonCpp.
    if (input.isObject() && input["match"].isString()) {
        QByteArray match = QByteArray::fromStdString(input["match"].asString());
        definition->pattern = compilePatternWithRefs(match, input["refs"]);
        if (definition->pattern) {
            // The start bytes must be computed from the very text that was compiled, refs
            // included, or they would not describe this pattern.
            definition->startBytes = definition->pattern->startByteSet(refsPrefix(input["refs"]) + match);
            definition->pattern->setCommandAliases(commandAliases(input["aliases"]));
        }
    }
    definition->readOutputKeys(root["output"], "normal");
    definition->readOutputKeys(root["output"], "application");
    // The name comes from the caller, not from the JSON, and decides the family.
    definition->setName(baseName.toUtf8());
    return definition;
}
