#pragma once

#include <json/value.h>

#include <QByteArray>

// Reads single members back out of a JSON settings file that no longer
// parses as a whole: a plain value written after its key, as the program
// writes them ("key": "text", "key": true, "key": 12).
namespace JsonSalvage {

enum class Found {
    // The key is nowhere in the text.
    Absent,
    // Every place that gives the key a value gives it this one.
    Recovered,
    // The key is in the text, but no value can be read for it, or two places
    // disagree: whatever it held may still be recovered by hand.
    Unreadable,
};

Found member(const QByteArray& text, const char* key, Json::Value* value);

} // namespace JsonSalvage
