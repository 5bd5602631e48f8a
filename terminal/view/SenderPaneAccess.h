#pragma once

#include <QString>

// The sender pane of a terminal window, made above this layer, as a
// terminal view hands it a text to send line by line. GUI thread only.
class SenderPaneAccess {
public:
    virtual ~SenderPaneAccess() = default;

    // A new current sender tab holding the text, sent sendCount times; its name.
    virtual QString addSender(const QString& text, int sendCount) = 0;
};
