#pragma once

#include <QStringList>

// The terminal window's quick bar, made above this layer by the terminal
// services' bar maker, as the window keeps it in its state: the groups it
// shows. GUI thread only.
class QuickBarAccess {
public:
    virtual ~QuickBarAccess() = default;

    virtual QStringList groups() const = 0;
    // Replaces the shown groups and refreshes.
    virtual void setGroups(const QStringList& groups) = 0;
};
