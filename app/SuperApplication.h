#pragma once

#include "app/AtomicSave.h"
#include "app/ReopenHistory.h"

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <functional>

class AbstractMainWindow;
class FileWatcher;
class QStyle;
class SuperTranslator;

// The application object and root of the program: it starts the program in two
// phases, keeps the open windows and the records of closed ones, owns the file
// watcher and the translator, and announces every setting change.
class SuperApplication : public QApplication {
    Q_OBJECT

public:
    enum class StartUp {
        Deferred, // the start-up runs in the first turn of the event loop
        Manual,   // the owner calls initialize() itself (tests)
    };
    using WindowFactory = std::function<AbstractMainWindow*()>;

    SuperApplication(int& argc, char** argv, StartUp startUp = StartUp::Deferred);
    ~SuperApplication() override;

    // The immediate set-up before the event loop: names, style, icon, libraries.
    void setup(QStyle* style);
    // The deferred start-up: settings, watcher, translator, windows.
    void initialize();
    void setWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }

    Q_INVOKABLE void exit();
    Q_INVOKABLE AbstractMainWindow* activeWindow() const;
    Q_INVOKABLE AbstractMainWindow* openWindow();
    Q_INVOKABLE QList<AbstractMainWindow*> windows() const { return windows_; }

    AbstractMainWindow* createWindow(const QByteArray& geometry);
    // Records a closing window for the reopen history.
    void closeWindow(AbstractMainWindow* window, bool keepOthers);
    void removeWindow(AbstractMainWindow* window);

    // Writes a setting when its effective value changes and announces it then,
    // or always when forced. True when the stored value changed.
    bool setOption(const QByteArray& key, const QVariant& value, bool force = false);

    // Starts the watcher's thread on first use.
    FileWatcher* fileWatcher();
    SuperTranslator* translator() const { return translator_; }

    int64_t lockScreenTimeout() const { return lockScreenTimeout_; }
    int64_t lastInputTime() const { return lastInputTime_; }

    struct ClosedWindow {
        QPointer<AbstractMainWindow> window; // identity only
        ReopenRecord record;
    };
    const QList<ClosedWindow>& closedWindows() const { return closedWindows_; }
    // A window that refused to close takes the records of the closing back.
    void clearClosedWindows() { closedWindows_.clear(); }

    // False (and the user told) when the file could not be written.
    bool writeReopenHistory(SaveFailureReport report = SaveFailureReport::Prompt);
    bool readReopenHistory();
    // Connected to aboutToQuit: the reopen history, then the settings. Failures
    // are logged, never shown: a box would hold the quit up. Nothing is saved
    // when the deferred start-up has not run yet.
    void onAboutToQuit();

Q_SIGNALS:
    void windowAdded(AbstractMainWindow* window);
    void windowRemoved(AbstractMainWindow* window);
    void optionChanged(const QByteArray& name, const QVariant& value);

private:
    void onOptionChanged(const QByteArray& name, const QVariant& value);
    using OptionHandler = void (SuperApplication::*)(const QVariant&);
    // The application's own reactions to setting changes, by key.
    static const QHash<QByteArray, OptionHandler>& optionHandlers();
    void setLockScreenTimeoutMinutes(const QVariant& minutes);
    void setWindowsOpacity(const QVariant& opacity);
    static QString reopenHistoryPath();

    bool startUpPending_ = false;
    FileWatcher* fileWatcher_ = nullptr;
    SuperTranslator* translator_ = nullptr;
    int64_t lockScreenTimeout_ = 0;
    int64_t lastInputTime_ = 0;
    QList<AbstractMainWindow*> windows_;
    QList<ClosedWindow> closedWindows_;
    WindowFactory windowFactory_;
};

// The running application object, or null when it is not a SuperApplication.
SuperApplication* superApp();

// The nearest main window among an object and its parents, or null.
AbstractMainWindow* mainWindowOf(QObject* object);
