#pragma once

#include "app/Tovik.h"
#include "text/widgets/TextView.h"
#include "transport/SyncInputMember.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class DocumentLanguage;
class LanguageSystem;
class LoginPane;
class MainWindow;
class ModemContext;
class QKeyEvent;
class QMouseEvent;
class QTextCodec;
class QTimer;
class QWheelEvent;
class SessionWatcher;
class SuperCommander;
class SuperSession;
class TerminalSessionWatcher;
struct TerminalSnapshot;

// The text area that shows one session's screen and carries the user's text
// to its host: the editor core of the text view lays out and paints the
// screen snapshots that the session's protocol handler publishes, and keys,
// mouse reports and pastes go back through writeRemote and mouse.
//
// The session and its protocol handler live on the session's thread. The
// widget follows the session through its SessionWatcher (sessionWatcher),
// holds the handler only through a guarded pointer, and answers the
// handler's questions through a ViewQueries object that outlives neither.
// Everything here runs on the GUI thread.
//
// The sources are split by topic: TerminalWidget.cpp (set-up, writing,
// opening and closing), TerminalWidgetBinding.cpp (the session
// notifications, the handler's signals, the screen size and the tab title),
// TerminalWidgetLogging.cpp, TerminalWidgetModem.cpp, TerminalWidgetInput.cpp
// (keys and mouse) and TerminalWidgetPaste.cpp.
class TerminalWidget : public TextView, public SyncInputMember {
    Q_OBJECT
    Q_INTERFACES(SyncInputMember)
    Q_PROPERTY(bool debugMode READ debugMode WRITE setDebugMode)
    Q_PROPERTY(Tovik::SessionState sessionState READ sessionState)

public:
    // How a terminal language system becomes the document language of the
    // view: the language engines above this layer install it; without one the
    // view keeps no scheme.
    using SchemeResolver = std::function<DocumentLanguage*(LanguageSystem& language)>;
    static void setSchemeResolver(SchemeResolver resolver);

    explicit TerminalWidget(QWidget* parent = nullptr, const EditFactory& editFactory = EditFactory());
    ~TerminalWidget() override;

    // Once, by the owner, after construction.
    void installHandlers();
    bool openSession(const QString& uuid);
    // "Normal", "Changed" (only over "Normal" and on a view not looked at), "Error".
    void setState(const QString& name);
    QString state() const;
    QTextCodec* sessionCodec() const;
    void resetCommander();
    void releaseSession();
    void dropSession(bool silent);
    void runAutoExecution();
    // True when the bytes went to the host.
    bool writeBytes(QTextCodec* codec, const QByteArray& bytes);
    virtual bool isSessionView() const { return false; }
    // The caret is the session's ("window.caretStyle", then the host's own
    // requests), whatever the text settings say.
    bool keepsCaretStyle() const override { return true; }

    SessionWatcher* sessionWatcher() const;
    SuperSession* session() const { return session_; }
    // The bound protocol handler, null when none is bound or it has gone.
    SuperCommander* boundCommander() const;
    QString sessionUuid() const { return sessionUuid_; }
    void setSessionUuid(const QString& uuid) { sessionUuid_ = uuid; }
    const QStringList& remoteDirectories() const { return remoteDirectories_; }
    void setReuseConnection(bool reuse) { reuseConnection_ = reuse; }
    bool reuseConnection() const { return reuseConnection_; }
    bool isMouseTracking() const { return mouseTracking_; }
    QWidget* loginPane() const { return loginPane_.data(); }
    // The language system applied with setScheme, null when none.
    LanguageSystem* terminalScheme() const { return scheme_; }

    bool debugMode() const { return debugMode_; }
    void setDebugMode(bool on);
    Tovik::SessionState sessionState() const;
    // Whether the session can carry a file-transfer back end in that state:
    // SFTP once an SSH host is authenticated (with "ssh.sftp" on), the local
    // file system once a shell or serial session is connected.
    bool canOpenTransfer(Tovik::SessionState state) const;

    // SyncInputMember: text another tab of the channel had typed.
    void syncWrite(const QString& text, Tovik::WriteReason writeReason) override;
    QMetaObject::Connection connectTextWritten(QObject* context, WriteHandler handler) override;

    // ---- Session notifications (the connector's calls, through the watcher)
    virtual LoginPane* sessionLoginRequested(SuperSession* session);
    virtual void sessionAttached(SuperSession* session);
    virtual void sessionError(int code, const QString& info);
    virtual void sessionConnected(bool connected, const QString& info);
    virtual void sessionStatusChanged(const QString& state);
    virtual void sessionStateReported(Tovik::SessionState state, const QVariant& info);
    virtual void sessionThreadStarted(SuperSession* session);
    virtual void sessionErrorMessage(const QString& title, const QString& text);
    virtual void sessionLoggersRequested(SuperSession* session);

    // ---- The protocol handler
    // Binds the commander at the address the session's CreateCommander
    // answered, if asker is still this view's session and still owns it; else
    // says why the view has no terminal.
    void adoptCommander(SuperSession* asker, quint64 address);
    void bindCommander(SuperCommander* commander);
    void scheduleScreenSize(bool force);
    void applyScreenSize();
    QString tabTitle() const;
    // The answers to the handler's questions, on the GUI thread.
    int screenColumnAt(QPoint globalPos) const;
    QPoint screenPointAt(QPoint globalPos) const;
    int screenRowAt(QPoint globalPos) const;
    QColor windowColor(const QByteArray& style, bool fore) const;

    // ---- Modem transfers
    // hostRequest: the host started it, its receiver already runs.
    void startModemTransfer(Tovik::ModemType modemType, Tovik::TransmitType transmitType, bool hostRequest = false);
    void dropFiles(const QStringList& paths);
    void onModemProgress(const QStringList& progresses);
    void onModemFinished(bool success);
    void onModemError(int code, const QString& info);
    ModemContext* modemContext() const { return modem_.get(); }

    // ---- Paste
    void paste(const QString& text);
    void pasteClipboard();
    void writePaste(const QString& text);

    // ---- Script interface
    Q_INVOKABLE void cancelModemTransmitting();
    Q_INVOKABLE bool canWrite() const;
    Q_INVOKABLE int caretVirtualSpace() const;
    Q_INVOKABLE void clearScreen();
    Q_INVOKABLE void clearScreenAndScrollback();
    Q_INVOKABLE void clearScrollback();
    Q_INVOKABLE virtual void disconnectSession(bool silent = false);
    Q_INVOKABLE virtual QString displayUrl() const;
    Q_INVOKABLE bool isLogFileExists() const;
    Q_INVOKABLE bool isLoggerPaused() const;
    Q_INVOKABLE bool isLoggerStarted() const;
    Q_INVOKABLE bool isLoginWizardVisible() const { return !loginPane_.isNull(); }
    Q_INVOKABLE bool isModemSupported(Tovik::ModemType modemType, Tovik::TransmitType transmitType) const;
    Q_INVOKABLE bool isModemTransmitting();
    Q_INVOKABLE qlonglong localBaseTime() const;
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void openLogFile();
    Q_INVOKABLE void pauseLogger();
    Q_INVOKABLE QString protocolName() const;
    Q_INVOKABLE void receiveBinary(Tovik::ModemType modemType);
    Q_INVOKABLE void reconnectSession();
    Q_INVOKABLE void resetCharacterSet();
    Q_INVOKABLE void resetHard();
    Q_INVOKABLE void resetSoft();
    Q_INVOKABLE void resumeLogger();
    Q_INVOKABLE int scrollbackLimit() const;
    Q_INVOKABLE int scrollbackLines() const;
    Q_INVOKABLE void sendBinary(Tovik::ModemType modemType);
    Q_INVOKABLE void setLocalBaseTime(qlonglong localBaseTime);
    Q_INVOKABLE void setRemoteBaseTime(qlonglong remoteBaseTime);
    Q_INVOKABLE void setRightClickAction(const QString& action) { rightClickAction_ = action; }
    Q_INVOKABLE void setScheme(const QString& name);
    Q_INVOKABLE void setScrollbackLimit(int limit);
    Q_INVOKABLE void setTimestampFormat(const QByteArray& format);
    Q_INVOKABLE void setTimestampLongFormat(const QByteArray& format);
    Q_INVOKABLE void startLogger(const QString& logPath = QString());
    Q_INVOKABLE void stopLogger();
    Q_INVOKABLE bool supportsClearScreen() const;
    // Sends the text as typed; textWritten reports it once it went out.
    Q_INVOKABLE void write(const QString& text, Tovik::WriteReason writeReason = Tovik::UserWriteReason);

    // ---- Editor-core notifications
    void onContainerChanged(int reasons) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void onTextClientResized(const QSize& oldSize, const QSize& size) override;
    void onZoomed(int factor) override;

Q_SIGNALS:
    void mouse(QSharedPointer<const QMouseEvent> mouseEvent, QSharedPointer<const QWheelEvent> wheelEvent, int row,
        int column);
    void screenSizeChanged(int rows, int columns);
    void sessionStateChanged(Tovik::SessionState state, QVariant info);
    void stateChanged(QString state);
    void textWritten(QString text, Tovik::WriteReason writeReason);
    void windowTitleChanged(QString name);
    void writeRemote(QByteArray bytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Binding (TerminalWidgetBinding.cpp).
    void connectCommander(SuperCommander* commander);
    void onScreenChanged(const QSharedPointer<TerminalSnapshot>& snapshot);
    void onBytesRead(const QByteArray& bytes);
    void onMessageNotified(const QString& title, const QString& message);
    void onRemoteDirectoryNotified(const QString& url);
    void onHostWindowTitle(const QString& name);
    void onHostWindowState(int windowState);
    void onHostMoveWindow(const QPoint& point);
    void onLoggerRemoved(const QString& loggerUuid);
    void onLoggerFailed(const QString& loggerUuid, const QString& info);
    MainWindow* hostWindowTarget() const;
    bool transportConnected() const;
    // Input (TerminalWidgetInput.cpp).
    bool handleKeyPress(QKeyEvent* event);
    bool handleKeyRelease(QKeyEvent* event);
    bool handleMouse(QEvent* event);
    bool consume(QEvent* event);
    // Modem (TerminalWidgetModem.cpp).
    void uploadStep(const QStringList& files);
    void downloadStep();
    void startUpload(const QStringList& files, const QStringList& options);
    void ensureModemProgressBar();
    void filterModemFiles(QStringList& paths);
    bool runUploadCommand(const QString& firstFile);
    void showSessionError(const QString& text);
    // Logging (TerminalWidgetLogging.cpp).
    void createOwnLogger(const QVariantList& values);
    void flushOwnLogger();
    void runContainerChanged();

    SuperSession* session_ = nullptr;
    std::unique_ptr<ModemContext> modem_;
    bool debugMode_ = false;
    QString logFilePath_;
    QString loggerName_;
    bool loggerPaused_ = false;
    QMap<QString, QPointer<SuperSession>> sessionLoggers_;
    int lastRows_ = -1;
    int lastColumns_ = -1;
    QTimer* screenSizeTimer_ = nullptr;
    int pendingChanges_ = 0;
    QTimer* containerTimer_ = nullptr;
    bool reuseConnection_ = false;
    bool mouseTracking_ = false;
    QString sessionUuid_;
    QPointer<QWidget> loginPane_;
    // The handler is held by its QObject side: its header is heavy.
    QPointer<QObject> commander_;
    QStringList remoteDirectories_;
    QString rightClickAction_;
    LanguageSystem* scheme_ = nullptr;
    std::unique_ptr<TerminalSessionWatcher> watcher_;
};
