#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class KitPane;
class KitView;
class KitWindow;
class QWidget;

// The classes of kit windows, document views and side panes, registered by
// the layers that define them (terminal, editor, panes) from the composition
// root, so that this layer makes and names them without knowing them. The
// order of registration is the order in which a QVariant conversion tries
// them. GUI thread only.
namespace KitClasses {

struct WindowClass {
    QString kind; // "Terminal", "Editor"
    const QMetaObject* metaObject = nullptr;
    std::function<KitWindow*(QWidget* parent)> create;
    std::function<QVariant(KitWindow*)> toVariant;
};

struct ViewClass {
    QString kind; // "Terminal", "Editor", or "::" for the views of internal urls
    const QMetaObject* metaObject = nullptr;
    std::function<KitView*(QWidget* parent)> create;
    std::function<QVariant(KitView*)> toVariant;
};

struct PaneClass {
    QString name; // the object name, "ExplorerPane"
    // Object names of the windows that may hold the pane; empty for any.
    QStringList windows;
    const QMetaObject* metaObject = nullptr;
    std::function<KitPane*(KitWindow* window)> create;
    std::function<QVariant(KitPane*)> toVariant;
};

void addWindow(const WindowClass& windowClass);
void addView(const ViewClass& viewClass);
void addPane(const PaneClass& paneClass);
// Forgets every registration (tests).
void clear();

const QList<WindowClass>& windows();
const QList<ViewClass>& views();
const QList<PaneClass>& panes();

// T has a constructor taking the parent widget.
template <class T>
void registerWindow(const QString& kind)
{
    addWindow({kind, &T::staticMetaObject, [](QWidget* parent) -> KitWindow* { return new T(parent); },
               [](KitWindow* window) { return QVariant::fromValue(static_cast<T*>(window)); }});
}

// T derives from QWidget and KitView and has a constructor taking the parent.
template <class T>
void registerView(const QString& kind)
{
    addView({kind, &T::staticMetaObject, [](QWidget* parent) -> KitView* { return new T(parent); },
             [](KitView* view) { return QVariant::fromValue(dynamic_cast<T*>(view)); }});
}

// T has a constructor taking its kit window.
template <class T>
void registerPane(const QString& name, const QStringList& windows = QStringList())
{
    addPane({name, windows, &T::staticMetaObject, [](KitWindow* window) -> KitPane* { return new T(window); },
             [](KitPane* pane) { return QVariant::fromValue(static_cast<T*>(pane)); }});
}

} // namespace KitClasses
