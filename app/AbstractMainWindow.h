#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QVariant>

#include <cstdint>

// What the application object needs of its top-level windows. The window
// framework's MainWindow implements it; the application creates windows through
// the factory it is given, so this layer never depends on the framework.
class AbstractMainWindow : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // Builds the window's actions, key maps, script engine and kit stack; called
    // once, right after creation.
    virtual void initialize() = 0;
    // Adds a kit window by kind ("Terminal", "Editor"); other kinds add nothing.
    virtual void addKit(const QString& kind, bool makeCurrent, const QByteArray& history) = 0;
    // The layout of the window's kits; the snapshot form adds the window's own mode.
    virtual QByteArray saveState(bool snapshot) const = 0;
    // Rebuilds from bytes of saveState; the tag is the caller's format version.
    virtual bool restoreState(uint32_t tag, const QByteArray& state, bool snapshot) = 0;

    virtual bool focusMode() const = 0;
    virtual void setFocusMode(bool on) = 0;
    // Makes the next switch into focus mode skip its question to the user.
    virtual void setRestoringFocusMode(bool restoring) = 0;

    // The evaluated value of a variable of the variables files, else the
    // environment variable of that name.
    virtual QVariant variable(const QString& name) = 0;
};
