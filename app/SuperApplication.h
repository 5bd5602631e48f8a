#pragma once

#include "app/AtomicSave.h"
#include "app/InputRouter.h"
#include "app/KeyboardLights.h"
#include "app/ReopenHistory.h"
#include "app/X11KeyText.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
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
    // Milliseconds since the Unix epoch; tests install a clock of their own.
    using Clock = std::function<int64_t()>;
    // Plays a sound file; the composition root installs a media player.
    using SoundPlayer = std::function<void(const QString& file)>;
    // Opens the window-opacity dialog without blocking and reports how it
    // ended with its slider value (0..100); the composition root installs the
    // real dialog.
    using OpacityDialogOpener = std::function<void(QWidget* parent, const QString& title,
        std::function<void(bool accepted, int sliderValue)> finished)>;

    SuperApplication(int& argc, char** argv, StartUp startUp = StartUp::Deferred);
    ~SuperApplication() override;

    // The immediate set-up before the event loop: names, style, icon, libraries.
    void setup(QStyle* style);
    // The deferred start-up: settings, the hold on the profile, watcher,
    // translator, windows. False, with nothing of the profile written then or
    // at quit, when the profile is in use by another copy and the user chose
    // no other: the deferred start-up then quits, a manual one is the
    // owner's to end.
    bool initialize();
    void setWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }
    void setActiveKitOf(InputRouter::ActiveKitOf activeKitOf) { inputRouter_.setActiveKitOf(std::move(activeKitOf)); }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Without a player every sound is the bell.
    void setSoundPlayer(SoundPlayer player) { soundPlayer_ = std::move(player); }
    // Without an opener, asking for the opacity (opacity 0) does nothing.
    void setOpacityDialogOpener(OpacityDialogOpener opener) { opacityDialogOpener_ = std::move(opener); }

    Q_INVOKABLE void exit();
    Q_INVOKABLE AbstractMainWindow* activeWindow() const;
    Q_INVOKABLE AbstractMainWindow* openWindow();
    Q_INVOKABLE QList<AbstractMainWindow*> windows() const { return windows_; }
    // The script interface: the order of these declarations is the order of the
    // meta-object's methods, which scripts and key maps rely on.
    // Applies a GUI theme; a switch away from an earlier theme sends every
    // widget of every window a ThemeChangeEvent, children before their window.
    Q_INVOKABLE void setTheme(const QString& theme);
    Q_INVOKABLE QString theme() const;
    Q_INVOKABLE QStringList themes() const;
    Q_INVOKABLE void copy(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard);
    Q_INVOKABLE void hideCursor();
    Q_INVOKABLE bool isCursorHidden() const { return cursorHidden_; }
    Q_INVOKABLE bool ledState(int led) const { return keyboardLights_.state(led); }
    Q_INVOKABLE void openShellDirectory(const QString& directory, const QString& fileName);
    Q_INVOKABLE void openShellDirectory(const QString& path, bool select);
    Q_INVOKABLE void playSound(const QString& sound);
    Q_INVOKABLE QStringList searchEngines() const;
    Q_INVOKABLE void searchOnline(const QString& engine, const QString& query);
    Q_INVOKABLE void sendKeys(const QString& keys);
    Q_INVOKABLE void setLedState(int led, bool on) { keyboardLights_.setState(led, on); }
    // In minutes; the setting is not written.
    Q_INVOKABLE void setLockScreenTimeout(qlonglong timeout);
    // Opacity 0 asks the user; otherwise a value in (0, 1] is applied, and
    // stored as "application.windowOpacity" when permanent.
    Q_INVOKABLE void setWindowOpacity(double opacity = 0, bool permanent = true);
    Q_INVOKABLE void showCursor();
    // Asks for the master password (create: the first-use dialog); defined
    // with the master-password request.
    Q_INVOKABLE bool requestMasterPassword(bool create);
    // Asks for the master password again before a stored secret is shown:
    // true when it is given right, or when none is set and so none protects
    // the secret. Needs no application object.
    static bool confirmMasterPassword(QWidget* parent);

    void applyWindowOpacity(double opacity, bool permanent);
    // The idle time has passed a positive lock-screen timeout.
    bool isLockScreenDue(int64_t now) const;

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
    // The application's clock (see setClock).
    int64_t now() const;

    // Every event passes here before any filter or widget sees it: key events
    // from the X server get the text their own modifiers type (X11KeyText).
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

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
    // initialize() went through: this process holds the profile it works on.
    void profileHeld();
    void windowAdded(AbstractMainWindow* window);
    void windowRemoved(AbstractMainWindow* window);
    void optionChanged(const QByteArray& name, const QVariant& value);

private:
    void onOptionChanged(const QByteArray& name, const QVariant& value);
    using OptionHandler = void (SuperApplication::*)(const QVariant&);
    // The application's own reactions to setting changes, by key.
    static const QHash<QByteArray, OptionHandler>& optionHandlers();
    // One copy per profile; false when the user would rather quit (ProfileHold.cpp).
    bool holdProfile();
    // The master-password request's way while none is set (MasterPassword.cpp).
    bool openWithoutMasterPassword(const QByteArray& salt, bool create, QWidget* parent);
    bool chooseMasterPassword(const QByteArray& keptSalt, bool create, QWidget* parent);
    void tellPasswordsAreNotStored(QWidget* parent);
    void setLockScreenTimeoutMinutes(const QVariant& minutes);
    void setWindowsOpacity(const QVariant& opacity);
    void setThemeOption(const QVariant& theme);
    void clampLockScreenTimeout();
    void recordInput();
    bool redirectWheel(QWidget* widget, QEvent* event);
    static QString reopenHistoryPath();

    bool startUpPending_ = false;
    bool cursorHidden_ = false;
    FileWatcher* fileWatcher_ = nullptr;
    SuperTranslator* translator_ = nullptr;
    int64_t lockScreenTimeout_ = 0;
    QByteArray toldPasswordsAreNotStoredFor_;
    int64_t lastInputTime_ = 0;
    QList<AbstractMainWindow*> windows_;
    QList<ClosedWindow> closedWindows_;
    WindowFactory windowFactory_;
    Clock clock_;
    SoundPlayer soundPlayer_;
    OpacityDialogOpener opacityDialogOpener_;
    InputRouter inputRouter_;
    KeyboardLights keyboardLights_;
    X11KeyText keyText_;
};

// The running application object, or null when it is not a SuperApplication.
SuperApplication* superApp();

// The nearest main window among an object and its parents, or null.
AbstractMainWindow* mainWindowOf(QObject* object);
