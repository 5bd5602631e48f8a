#pragma once

namespace Json {
class Value;
}

// Members of a session object read as the pages need them, whatever type the
// sessions file gave them: a member of the wrong type reads as the fallback
// rather than throwing.
namespace SessionValues {

// A number, or a string of decimal digits; the fallback otherwise.
int toInt(const Json::Value& session, const char* key, int fallback);
// true, a non-zero number or the text "true"; the fallback when absent.
bool toBool(const Json::Value& session, const char* key, bool fallback);

} // namespace SessionValues
