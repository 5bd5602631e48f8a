#pragma once

#include <QString>

namespace Json {
class Value;
}

// The texts that stand for a saved session in tabs, trees and lists.

// "session.target" with the user name before "@" masked: its first letter
// kept, one "*" for each further letter. One-letter names and targets without
// "@" stay as they are.
QString readMaskedSessionTarget(const Json::Value& session);
// "session.label", else the masked target.
QString readSessionLabel(const Json::Value& session);
// "session.label", else the target: for a path to an existing file or folder
// its base name, for SSH the part after the first "@". Nothing is masked; a
// label's controls and blanks at either end are named (visibleText), as its
// text would otherwise hide them in a tab.
QString sessionDisplayName(const Json::Value& session);
