#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// The terminal window's transfer strip, made above this layer by the
// terminal services' bar maker, as the window feeds it the transfer centre's
// news: one label per transfer by uuid. GUI thread only.
class TransferBarAccess {
public:
    virtual ~TransferBarAccess() = default;

    virtual void addLabel(const QString& uuid) = 0;
    // Null when the strip shows no label for the transfer.
    virtual QWidget* findLabel(const QString& uuid) const = 0;
    virtual void updateLabel(const QString& uuid) = 0;
    // Runs the handler, in the context's thread, when the user asks for the
    // transfer pane.
    virtual void onShowTransferPane(QObject* context, std::function<void()> handler) = 0;
};
