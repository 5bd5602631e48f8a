#pragma once

#include "app/SpinLock.h"
#include "terminal/view/TransferCenterAccess.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class QStandardItem;
class SuperTransfer;
class TransferModel;

// The one list of file transfers of the process, and remote editing: every
// task that reports progress gets a row; views pause, resume and remove
// transfers through it; a remote file downloaded for editing is opened,
// watched, and uploaded back into the remote folder it came from when it
// changes and the user agrees.
//
// Lives in the GUI thread. registerTransfer may be called from a session's
// thread; the lock guards the engine list and the state table. States are
// announced while the lock is held: receivers of transferStateChanged must
// not call back into the centre's state accessors during it.
class TransferCenter : public QObject, public TransferCenterAccess {
    Q_OBJECT

public:
    enum TransferState {
        StateNone = 0,
        StateRunning = 1,
        StatePausing = 2,
        StatePaused = 3,
        StateResuming = 4,
        StateRemoving = 5,
        StateFinished = 6
    };
    enum TransferAction { ActionAdded = 0, ActionPaused = 1, ActionRemoved = 2, ActionResumed = 3, ActionProgress = 4 };

    // Made on first use; null after it went at exit.
    static TransferCenter* instance();
    ~TransferCenter() override;

    // The built-in editor, installed by the program: opens the file in an
    // editor view and gives the view (whose saves the centre follows where
    // it is an EditorViewAccess), or null when no editor window can take it.
    using EditorOpener = std::function<QObject*(const QString& path)>;
    static void setEditorOpener(EditorOpener opener);

    void registerTransfer(SuperTransfer* transfer);
    QStandardItem* findItem(const QString& uuid) const;
    SuperTransfer* transferOf(const QString& uuid) const;
    bool isTransferAlive(const QObject* transfer) const;
    QObject* centerObject() override { return this; }
    int transferState(const QString& uuid) const override;
    bool isPaused(const QString& uuid) const;
    bool isEmpty() const;
    bool targetDirectoryExists(const QString& uuid) const override;
    void openTargetDirectory(const QString& uuid) override;
    void pauseTransfer(const QString& uuid) override;
    void resumeTransfer(const QString& uuid) override;
    void removeTransfer(const QString& uuid) override;
    void openAndWatchFile(SuperTransfer* transfer, const QVariantMap& progress);
    bool openLocalPath(const QString& localPath, bool useDefaultEditor);
    QAbstractItemModel* model() const override;
    QMetaObject::Connection onTransferChanged(QObject* context, ChangeHandler handler,
                                              Qt::ConnectionType type) override;
    QMetaObject::Connection onTransferStateChanged(QObject* context, ChangeHandler handler,
                                                   Qt::ConnectionType type) override;

    // Whether a watched copy changed since it was last uploaded: such copies
    // must outlive the program's temporary folder at exit.
    bool hasUnuploadedEdits() const;

    static QString transferToolTip(const QVariantMap& progress);
    static QIcon transferIcon(const QVariantMap& progress);
    static QIcon actionIcon(const QVariantMap& progress);

Q_SIGNALS:
    void openLocalFile(const QString& localPath, bool useDefaultEditor);
    void transferChanged(const QString& uuid, int action);
    void transferStateChanged(const QString& uuid, int state);

public Q_SLOTS:
    void onTaskProgress(const QVariantMap& progressInfo);
    void onTaskPaused(const QString& uuid);
    void onTaskResumed(const QString& uuid);
    void onTaskCanceled(const QString& uuid);
    void onTransferError(int code, const QString& info);
    void onWatchedFileChanged(const QString& path);

private:
    struct WatchedFile {
        SuperTransfer* transfer = nullptr;
        QString remoteFolder;
        bool ask = true;
        bool asking = false;
        bool changed = false;
        // The copy as it was when it last matched the host: a save whose
        // notice has not come yet still counts as an edit.
        QDateTime stamp;
        int64_t size = -1;
    };
    static void takeStamp(WatchedFile& entry, const QString& path);

    TransferCenter();
    void setTransferState(const QString& uuid, int state);
    // The engine went with its session: its unfinished tasks went with it,
    // and their rows could never move or be removed.
    void dropUnfinishedRows(qulonglong engine);
    void requestUpload(SuperTransfer* transfer, const QString& localPath, const QString& remoteFolder);
    bool startDefaultEditor(const QString& path);
    // Asks before a file that may run as a program goes to the system.
    bool mayHandToSystem(const QString& path);
    void noteUploaded(const QVariantMap& progress);

    mutable SpinLock lock_;
    TransferModel* model_;
    QList<QPointer<SuperTransfer>> transfers_;
    std::map<QString, std::unique_ptr<WatchedFile>> watched_;
    QMap<QString, int> states_;
    bool watcherConnected_ = false;
};
