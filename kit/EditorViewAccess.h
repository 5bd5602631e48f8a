#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;
class QVariant;

// An editor view, made above this layer, as the layers below the editor
// reach it: the explorer saves it and marks its row with its state, the
// output pane moves its caret once the file has loaded, the transfer centre
// follows the saves of an edited copy. Each connect runs the handler until
// the view or the context goes. GUI thread only.
class EditorViewAccess {
public:
    using PropertyHandler = std::function<void(const char* name, const QVariant& oldValue, const QVariant& newValue)>;

    virtual ~EditorViewAccess() = default;

    // Saves to the view's file; the path saved to, empty when nothing was.
    virtual QString save() = 0;

    // The loaded text is in the view.
    virtual QMetaObject::Connection connectReady(QObject* context, std::function<void()> handler) = 0;
    // A value of the view's shared configuration changed ("State" among them).
    virtual QMetaObject::Connection connectPropertyChanged(QObject* context, PropertyHandler handler) = 0;
    // The document went to the file at the path.
    virtual QMetaObject::Connection connectSaved(QObject* context, std::function<void(const QString& path)> handler,
                                                 Qt::ConnectionType type) = 0;
};
