#pragma once

#include <optional>

namespace Json {
class Value;
}

// Members of a session object read as the pages need them, whatever type the
// sessions file gave them. A sessions file written by hand or by an older
// version may hold any JSON type under any key: a member of the wrong type
// reads as absent rather than throwing, and stays in the file until a control
// writes that key.
namespace SessionValues {

// A JSON number or a string holding one, its whole part clamped to int;
// absent for anything else (a boolean included).
std::optional<int> readInt(const Json::Value& session, const char* key);
// A boolean, a number (non-zero is true), or the text "true", "false" or a
// number; absent for anything else.
std::optional<bool> readBool(const Json::Value& session, const char* key);

inline int toInt(const Json::Value& session, const char* key, int fallback)
{
    return readInt(session, key).value_or(fallback);
}
inline bool toBool(const Json::Value& session, const char* key, bool fallback)
{
    return readBool(session, key).value_or(fallback);
}

} // namespace SessionValues
