/*
 * Reads the "protocol" object of a JSON file, compiles its "match" text behind its "refs", and
 * derives from that same text the bytes at which a match can begin. load() builds both results in
 * locals and hands them to setPattern() together as its last step, so a load that fails leaves the
 * earlier pair in place.
 */
#include "transport/ProtocolFile.h"

#include "app/JsonFile.h"
#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/TermDefinition.h"
#include "text/regex/ByteSet.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ProtocolFile", text);
}

// The refs as the terminal types put them before their pattern, so that the
// start bytes are computed from the text that was compiled.
QByteArray refsPrefix(const Json::Value& refs)
{
    QByteArray text;
    if (!refs.isObject())
        return text;
    std::vector<std::string> names = refs.getMemberNames();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A ref named a with the text x adds (?<a>x){0}: the {0} defines the group for later use
        // without matching anything here. Entries that are not strings are skipped.
        if (refs[name].isString())
            text += "(?<" + QByteArray::fromStdString(name) + ">" + QByteArray::fromStdString(refs[name].asString()) + "){0}";
    }
    return text;
}

} // namespace

ProtocolFile::ProtocolFile(const QByteArray& name)
    : name_(name)
{
}

ProtocolFile::~ProtocolFile() = default;

void ProtocolFile::setPattern(std::unique_ptr<InputPattern> pattern, std::unique_ptr<ByteSet> startBytes)
{
    pattern_ = std::move(pattern);
    startBytes_ = std::move(startBytes);
}

bool ProtocolFile::load(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = tr("The protocol file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QString error;
    const Json::Value root = parseJson(file.readAll(), &error);
    if (!root.isObject()) {
        if (problem)
            *problem = tr("The protocol file %1 is not a JSON object: %2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    const Json::Value& protocol = root["protocol"];
    // JsonCpp treats a lookup by name in a number or a string as an error, so a "protocol" that is
    // not an object gives null here and ends as an empty text.
    const Json::Value& match = protocol.isObject() ? protocol["match"] : Json::Value::nullSingleton();
    const QByteArray text = match.isString() ? QByteArray::fromStdString(match.asString()) : QByteArray();
    if (text.isEmpty())
        return true;
    const Json::Value& refs = protocol["refs"];
    std::unique_ptr<InputPattern> compiled = TermDefinition::compilePatternWithRefs(text, refs);
    if (!compiled) {
        if (problem)
            *problem = tr("The pattern of the protocol file %1 does not compile.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Must come before setPattern(), whose argument moves compiled away.
    std::unique_ptr<ByteSet> startBytes = compiled->startByteSet(refsPrefix(refs) + text);
    setPattern(std::move(compiled), std::move(startBytes));
    return true;
}
