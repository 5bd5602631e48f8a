#pragma once

#include <QString>

// The session pane of a terminal window, made above this layer, as a
// terminal view opens its stored session's settings. GUI thread only.
class SessionSettingsAccess {
public:
    virtual ~SessionSettingsAccess() = default;

    // The settings dialog of the stored session, on that category's page.
    virtual void editSession(const QString& sessionUuid, const QString& category) = 0;
};
