/*
 * Carries settings data between JSON text, Json::Value trees and Qt variants. Reading goes from
 * the file's bytes through parseJson; writing goes through renderJson to the atomic save. A null
 * Json::Value is the sign of a failed parse, which readJsonFile turns into false. The two variant
 * converters call themselves for the elements of arrays and objects, so their depth follows the
 * nesting of the data. No state is kept between calls.
 */
#include "app/JsonFile.h"

#include "app/AtomicSave.h"

#include <json/reader.h>
#include <json/writer.h>

#include <QFile>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <exception>
#include <memory>
#include <sstream>

// Returns a fresh null value on failure instead of root, which the reader may have filled in part
// before it stopped.
Json::Value parseJson(const QByteArray& text, QString* error)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // A bare value such as 12 or null is refused as a root, so a successful parse gives an array
    // or object and can't be mistaken for the null of a failure.
    builder["strictRoot"] = true;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    // Comments are accepted but not kept in the tree, so a file that is read and written back
    // loses them.
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());

    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
    } catch (const std::exception& e) {
        // The reader throws instead of reporting for some inputs (nesting past
        // its depth limit): a hostile file is a file that does not read.
        errors = e.what();
    }
    if (!parsed) {
        if (error)
            *error = QString::fromStdString(errors);
        return Json::Value();
    }
    return root;
}

bool readJsonFile(const QString& path, Json::Value& root)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    root = parseJson(file.readAll());
    // An empty object {} counts as read; null can only come from a failed parse here, because of
    // strictRoot.
    return !root.isNull();
}

QByteArray renderJson(const Json::Value& root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "    ";
    builder["emitUTF8"] = true;
    builder["commentStyle"] = "None";
    std::ostringstream out;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(root, &out);
    out << '\n';
    return QByteArray::fromStdString(out.str());
}

bool writeJsonFile(const QString& path, const Json::Value& root, QString* failure)
{
    // No file to write to is no failure to show.
    return !path.isEmpty() && saveUserFileQuietly(path, renderJson(root), failure);
}

// Script values and Qt's JSON containers are first unwrapped into plain variants, so the switch
// needs no cases for them. Elements inside containers get the same treatment through the recursive
// call.
Json::Value jsonFromVariant(const QVariant& input)
{
    QVariant value = input;
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    else if (value.userType() == QMetaType::QJsonObject)
        value = value.toJsonObject().toVariantMap();
    else if (value.userType() == QMetaType::QJsonArray)
        value = value.toJsonArray().toVariantList();

    switch (value.userType()) {
    case QMetaType::UnknownType:
        return Json::Value();
    case QMetaType::Bool:
        return Json::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Signed and unsigned integers take separate 64-bit paths: -1 must stay negative, and
        // values above the signed maximum must not wrap.
        return Json::Value(Json::Int64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Json::Value(Json::UInt64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Json::Value(value.toDouble());
    case QMetaType::QString:
        return Json::Value(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Passing both ends keeps zero bytes inside the data; a lone pointer would end the string
        // at the first one.
        return Json::Value(bytes.constData(), bytes.constData() + bytes.size());
    }
    case QMetaType::QVariantMap: {
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            object[it.key().toStdString()] = jsonFromVariant(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json::Value array(Json::arrayValue);
        // toList also turns a string list into variants, so both list types share this branch.
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            array.append(jsonFromVariant(element));
        return array;
    }
    // Other types are stored as the text QVariant makes of them; one without a conversion to bytes
    // becomes an empty string, not null.
    default: {
        const QByteArray bytes = value.toByteArray();
        return Json::Value(bytes.constData(), bytes.constData() + bytes.size());
    }
    }
}

// The way back doesn't restore the exact type: an int 5 returns as a qlonglong, and a byte array
// returns as a QString.
QVariant variantFromJson(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return QVariant();
    case Json::intValue:
        return QVariant(qlonglong(value.asInt64()));
    case Json::uintValue:
        return QVariant(qulonglong(value.asUInt64()));
    case Json::realValue:
        return QVariant(value.asDouble());
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // The length comes from the two pointers, so text with an embedded zero character
        // survives. If nothing is set, both stay null and the length is 0.
        value.getString(&begin, &end);
        return QVariant(QString::fromUtf8(begin, int(end - begin)));
    }
    case Json::booleanValue:
        return QVariant(value.asBool());
    case Json::arrayValue: {
        QVariantList list;
        list.reserve(int(value.size()));
        for (const Json::Value& element : value)
            list.append(variantFromJson(element));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.name()), variantFromJson(*it));
        return map;
    }
    }
    // Reached only if type() gives a value outside the enumerators handled above.
    return QVariant();
}
