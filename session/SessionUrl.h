#pragma once

#include <QString>

namespace Json {
class Value;
}

// Session URLs: protocol "://", the group and "/" when grouped, the label, ":"
// and the port unless it is SSH's 22, Telnet's 23 or -1, optionally " - " and
// the masked target; all in lower case.

QString makeSessionUrl(const Json::Value& session, bool withTarget);

// A URL as the user types it: [protocol "://"] [group "/"] label [":" port].
// The first "/" after the protocol ends the group; a trailing ":digits" is
// always the port. Everything is empty when the text is empty.
struct ParsedSessionUrl {
    QString protocol;
    QString group;
    QString label;
    QString port;
    bool matched = false;
};

ParsedSessionUrl parseSessionUrl(const QString& url);
