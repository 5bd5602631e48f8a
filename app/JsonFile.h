#pragma once

#include <json/value.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reading and writing of every JSON settings and definition file of the program,
// and the conversion between JSON values and variants.

// Parses bytes with comments allowed and an object or array root. On failure the
// result is null and the error holds the reader's formatted messages.
Json::Value parseJson(const QByteArray& text, QString* error = nullptr);

// False for an empty path or an unreadable or unparsable file. A file that cannot
// be opened leaves the root as it was; one that cannot be parsed makes it null.
bool readJsonFile(const QString& path, Json::Value& root);

// The styled layout with an indentation of four spaces, ending with a line feed.
QByteArray renderJson(const Json::Value& root);

// Writes the file atomically, readable by the user only. A failure returns false
// with the message for the user in failure, and leaves the old file as it was;
// reporting it is the caller's business.
bool writeJsonFile(const QString& path, const Json::Value& root, QString* failure = nullptr);

Json::Value jsonFromVariant(const QVariant& value);
QVariant variantFromJson(const Json::Value& value);
