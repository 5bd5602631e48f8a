#pragma once

#include <QStringList>

namespace Json {
class Value;
}

// Bounds on the strings of a session list read from the profile. A damaged
// or hand-made file may hold a label of megabytes, which every list, tree
// and title that shows it would lay out again and again: the start would
// hang on it. Names that are shown are cut to a line's length, other texts
// to what a person could have typed; a sealed secret is never cut (a cut one
// never opens again) but dropped when it is past all reason, as is a member
// whose name is longer than a name.
namespace SessionBounds {

constexpr int nameBytes = 1024;      // "session.label", "session.group"
constexpr int textBytes = 64 * 1024; // any other text, at any depth
constexpr int secretBytes = 1024 * 1024;

// Cuts and drops in place; one line for the log per string it touched, which
// names the session by its number (from 1) in the list.
QStringList applyToSession(Json::Value& session, int number);

} // namespace SessionBounds
