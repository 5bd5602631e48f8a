#pragma once

#include <QString>
#include <QVariantMap>

// What a text view asks of itself when the window framework also knows it as a
// document view (editor, grep and terminal views): the title the main window
// shows while the view has the focus, and the message bars that the framework
// keeps for the view. Those views derive from TextView and from this.
class TextViewKitRole {
public:
    virtual ~TextViewKitRole() = default;

    virtual QString titleText() const = 0;
    // Updates the bar with the options' "id" or creates one.
    virtual void showMessageBar(const QVariantMap& options) = 0;
};
