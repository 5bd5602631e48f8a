/*
 * Turns the reports of the registered engines into model rows and a state per uuid, and carries
 * the views' requests back to the engines. Progress arrives through queued connections in
 * onTaskProgress, which makes or refreshes the row; the row's UserRole data is the engine's latest
 * progress map. Requests to pause, resume or cancel set an interim state and go out as
 * asyncMessage, and the engine's answering signal settles the state. lock_ covers transfers_ and
 * states_ but not the model, so rows must be touched only in the centre's own thread. The static
 * functions at the end build the tool tip and the icon from a progress map alone.
 */
#include "transfer/TransferCenter.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "transfer/FileSystemItem.h"
#include "transfer/SuperTransfer.h"
#include "transfer/TransferModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardItem>
#include <QStyle>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::atomic<TransferCenter*> centerInstance{nullptr};
std::atomic<bool> centerGone{false};
std::once_flag centerOnce;

void destroyTransferCenter()
{
    // Set before the delete, so instance() already answers null to code that runs while the centre
    // is being destroyed.
    centerGone = true;
    delete centerInstance.exchange(nullptr);
}

QString centerText(const char* text) { return QCoreApplication::translate("TransferCenter", text); }

} // namespace

TransferCenter* TransferCenter::instance()
{
    if (centerGone)
        return nullptr;
    std::call_once(centerOnce, [] {
        auto* center = new TransferCenter();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The first call may come from a session's thread; without the move, the queued slots
            // would run there instead of in the application's thread.
            if (center->thread() != app->thread())
                center->moveToThread(app->thread());
            // The routine runs while the application object is being destroyed. With no
            // application object at first use, neither the move nor this cleanup is arranged.
            qAddPostRoutine(destroyTransferCenter);
        }
        centerInstance = center;
    });
    return centerInstance;
}

TransferCenter::TransferCenter()
    : model_(new TransferModel(this))
{
    // Emitting openLocalFile from another thread thus runs openLocalPath in the centre's thread;
    // its result is dropped.
    connect(this, &TransferCenter::openLocalFile, this, &TransferCenter::openLocalPath);
}

TransferCenter::~TransferCenter() = default;

void TransferCenter::registerTransfer(SuperTransfer* transfer)
{
    SpinLockGuard guard(lock_);
    // Engines that have died leave null pointers behind, cleared here at each registration. The
    // walk goes backwards because removeAt shifts the entries after it.
    for (int i = transfers_.size() - 1; i >= 0; --i) {
        if (transfers_.at(i).isNull())
            transfers_.removeAt(i);
    }
    transfers_.append(QPointer<SuperTransfer>(transfer));
    connect(transfer, &SuperTransfer::error, this, &TransferCenter::onTransferError);
    // Wired once per engine here rather than by each view bound to it, so a
    // task shows once however many views show the engine, and a task
    // started from anywhere reaches the centre. Queued: the engine may
    // live in a session's thread.
    connect(transfer, &SuperTransfer::taskProgress, this, &TransferCenter::onTaskProgress, Qt::QueuedConnection);
    connect(transfer, &SuperTransfer::taskPaused, this, &TransferCenter::onTaskPaused, Qt::QueuedConnection);
    connect(transfer, &SuperTransfer::taskResumed, this, &TransferCenter::onTaskResumed, Qt::QueuedConnection);
    connect(transfer, &SuperTransfer::taskCanceled, this, &TransferCenter::onTaskCanceled, Qt::QueuedConnection);
    // The engine can die between its report and the queued call; the lambda then passes null
    // instead of a stale pointer.
    const QPointer<SuperTransfer> engine(transfer);
    connect(transfer, &SuperTransfer::taskProgress, this,
        [this, engine](const QVariantMap& progress) { openAndWatchFile(engine.data(), progress); }, Qt::QueuedConnection);
    // Queued behind the engine's last reports.
    const qulonglong address = qulonglong(quintptr(transfer));
    // The object is gone when this runs, so its address is only compared with the numbers stored
    // in the rows and never followed.
    connect(transfer, &QObject::destroyed, this, [this, address] { dropUnfinishedRows(address); },
        Qt::QueuedConnection);
}

void TransferCenter::dropUnfinishedRows(qulonglong engine)
{
    // Walks from the last row up, so removing one does not shift those still to be checked.
    for (int row = model_->rowCount() - 1; row >= 0; --row) {
        const QStandardItem* item = model_->item(row, 0);
        const QVariantMap progress = item ? item->data(Qt::UserRole).toMap() : QVariantMap();
        // Rows at 100 percent stay as a record of finished transfers. A row at 99, or one with no
        // percent at all, which reads as 0, is dropped.
        if (progress.value(QStringLiteral("transfer.pointer")).toULongLong() != engine
            || progress.value(QStringLiteral("transfer.percent")).toInt() >= 100)
            continue;
        // Copied first, because removeRow deletes the item that holds the text.
        const QString uuid = item->text();
        model_->removeRow(row);
        setTransferState(uuid, StateFinished);
        Q_EMIT transferChanged(uuid, ActionRemoved);
    }
}

// The uuid is the text of the item in column 0. The returned item belongs to the model and is
// valid only until its row is removed.
QStandardItem* TransferCenter::findItem(const QString& uuid) const
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        QStandardItem* item = model_->item(row, 0);
        if (item && item->text() == uuid)
            return item;
    }
    return nullptr;
}

// Compares addresses and never dereferences the argument, so a pointer to an engine that is
// already gone may be passed.
bool TransferCenter::isTransferAlive(const QObject* transfer) const
{
    if (!transfer)
        return false;
    SpinLockGuard guard(lock_);
    for (const QPointer<SuperTransfer>& known : transfers_) {
        if (!known.isNull() && known.data() == transfer)
            return true;
    }
    return false;
}

SuperTransfer* TransferCenter::transferOf(const QString& uuid) const
{
    const QStandardItem* item = findItem(uuid);
    if (!item)
        return nullptr;
    // The pointer travels as a number: it is used only once the centre
    // knows the object is one of its live engines.
    auto* transfer = reinterpret_cast<SuperTransfer*>(
        quintptr(item->data(Qt::UserRole).toMap().value(QStringLiteral("transfer.pointer")).toULongLong()));
    // Null covers an unknown uuid, a row without a pointer and an engine that has gone; pause,
    // resume and remove then do nothing.
    return isTransferAlive(transfer) ? transfer : nullptr;
}

int TransferCenter::transferState(const QString& uuid) const
{
    SpinLockGuard guard(lock_);
    // A finished transfer has been taken out of the table, so it reads as StateNone, not
    // StateFinished.
    return states_.value(uuid, StateNone);
}

bool TransferCenter::isPaused(const QString& uuid) const
{
    const int state = transferState(uuid);
    // A pause that was asked for but not yet confirmed by the engine counts as paused too.
    return state == StatePausing || state == StatePaused;
}

bool TransferCenter::isEmpty() const { return model_->rowCount() == 0; }

QAbstractItemModel* TransferCenter::model() const { return model_; }

QMetaObject::Connection TransferCenter::onTransferChanged(QObject* context, ChangeHandler handler,
                                                          Qt::ConnectionType type)
{
    return connect(this, &TransferCenter::transferChanged, context, std::move(handler), type);
}

QMetaObject::Connection TransferCenter::onTransferStateChanged(QObject* context, ChangeHandler handler,
                                                               Qt::ConnectionType type)
{
    // A handler connected with a queued type runs after the emit instead of inside it, and so not
    // under the lock held by setTransferState.
    return connect(this, &TransferCenter::transferStateChanged, context, std::move(handler), type);
}

bool TransferCenter::targetDirectoryExists(const QString& uuid) const
{
    const QStandardItem* item = findItem(uuid);
    return item
        && QFileInfo::exists(item->data(Qt::UserRole).toMap().value(QStringLiteral("transfer.targetDirectory")).toString());
}

void TransferCenter::openTargetDirectory(const QString& uuid)
{
    const QStandardItem* item = findItem(uuid);
    auto* app = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    if (!item || !app)
        return;
    const QVariantMap map = item->data(Qt::UserRole).toMap();
    const QString folder = map.value(QStringLiteral("transfer.targetDirectory")).toString();
    // With a single item its name goes along with the folder. With several, currentItem is just
    // one of them, so only the folder is passed: /tmp/a becomes /tmp/a/.
    if (map.value(QStringLiteral("transfer.count")).toInt() == 1)
        app->openShellDirectory(folder, map.value(QStringLiteral("transfer.currentItem")).toString());
    else
        app->openShellDirectory(folder + QStringLiteral("/."), false);
}

// StateRunning enters a uuid into the table without an announcement; other states apply only to a
// uuid already there and are announced. StateFinished removes the entry, so a second finish for
// the same uuid finds nothing and stays silent.
void TransferCenter::setTransferState(const QString& uuid, int state)
{
    SpinLockGuard guard(lock_);
    if (state == StateRunning) {
        states_.insert(uuid, StateRunning);
        return;
    }
    const auto it = states_.find(uuid);
    if (it == states_.end())
        return;
    // StateRemoving is sticky here: when a pause is confirmed after the user has asked for
    // removal, the table keeps StateRemoving.
    if (state == StateFinished)
        states_.remove(uuid);
    else if (*it != StateRemoving)
        *it = state;
    Q_EMIT transferStateChanged(uuid, state);
}

void TransferCenter::pauseTransfer(const QString& uuid)
{
    if (SuperTransfer* transfer = transferOf(uuid)) {
        // StatePausing stands until the engine's taskPaused arrives and onTaskPaused replaces it.
        setTransferState(uuid, StatePausing);
        Q_EMIT transfer->asyncMessage(SuperTransfer::PauseMessage, uuid, QVariant());
    }
}

void TransferCenter::resumeTransfer(const QString& uuid)
{
    if (SuperTransfer* transfer = transferOf(uuid)) {
        // StateResuming stands until onTaskResumed puts StateRunning back.
        setTransferState(uuid, StateResuming);
        Q_EMIT transfer->asyncMessage(SuperTransfer::ResumeMessage, uuid, QVariant());
    }
}

// Only asks: the row stays until the engine reports taskCanceled. A finished transfer has no state
// left to change, but the message still goes out while its engine lives.
void TransferCenter::removeTransfer(const QString& uuid)
{
    if (SuperTransfer* transfer = transferOf(uuid)) {
        setTransferState(uuid, StateRemoving);
        Q_EMIT transfer->asyncMessage(SuperTransfer::CancelMessage, uuid, QVariant());
    }
}

void TransferCenter::onTaskProgress(const QVariantMap& progressInfo)
{
    const QString uuid = progressInfo.value(QStringLiteral("transfer.uuid")).toString();
    int action = ActionProgress;
    // The first report of a uuid creates its row; later ones replace the whole progress map, so
    // each report must carry all the values that views read.
    if (QStandardItem* item = findItem(uuid)) {
        if (progressInfo.value(QStringLiteral("transfer.percent")).toInt() == 100)
            setTransferState(uuid, StateFinished);
        item->setData(progressInfo, Qt::UserRole);
    } else {
        auto* row = new QStandardItem(uuid);
        // The icon is chosen once, from the first report, and is not changed by later ones. All
        // data is set before the insertion, so views never see a half-filled row.
        row->setData(transferIcon(progressInfo), Qt::DecorationRole);
        row->setData(progressInfo, Qt::UserRole);
        // Row 0 puts the newest transfer on top; the model takes ownership of the item.
        model_->insertRow(0, row);
        setTransferState(uuid, StateRunning);
        action = ActionAdded;
    }
    noteUploaded(progressInfo);
    Q_EMIT transferChanged(uuid, action);
}

void TransferCenter::onTaskPaused(const QString& uuid)
{
    setTransferState(uuid, StatePaused);
    Q_EMIT transferChanged(uuid, ActionPaused);
}

void TransferCenter::onTaskResumed(const QString& uuid)
{
    {
        // The inner scope releases the lock before transferChanged goes out, so its receivers may
        // ask for the state. The insert overwrites whatever state was stored.
        SpinLockGuard guard(lock_);
        states_.insert(uuid, StateRunning);
    }
    Q_EMIT transferChanged(uuid, ActionResumed);
}

void TransferCenter::onTaskCanceled(const QString& uuid)
{
    // The row goes before the signals, so receivers that look the uuid up no longer find it. With
    // no row the change is still announced.
    if (QStandardItem* item = findItem(uuid))
        model_->removeRow(item->row());
    setTransferState(uuid, StateFinished);
    Q_EMIT transferChanged(uuid, ActionRemoved);
}

void TransferCenter::onTransferError(int code, const QString& info)
{
    // Errors with other codes open no box.
    if (code != SuperTransfer::kMessageBoxError)
        return;
    MessagePromptRequest request;
    if (auto* app = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        request.parent = app->activeWindow();
    request.level = Tovik::CriticalMessage;
    request.title = centerText("Error");
    request.text = info;
    // Plain text keeps markup in a file name or an error message from being interpreted.
    request.textFormat = Qt::PlainText;
    request.buttons = Tovik::OkButton;
    MessagePrompt::show(request);
}

namespace {

// The failed items with their reasons, as lines for the tool tip.
QString failureLines(const QStringList& failures, int failedCount)
{
    constexpr int kShownFailures = 20;
    QString lines;
    for (int i = 0; i < failures.size() && i < kShownFailures; ++i)
        lines += QStringLiteral("<br>") + FileSystemItem::visibleText(failures.at(i)).toHtmlEscaped();
    // Counts from failedCount rather than from the list, so failures without a stored reason are
    // included: 25 failures with 22 reasons show 20 lines and "and 5 more", while 25 with 3
    // reasons show 3 lines and "and 22 more".
    const int left = failedCount - qMin(failures.size(), kShownFailures);
    if (left > 0)
        lines += QStringLiteral("<br>") + centerText("and %1 more").arg(left).toHtmlEscaped();
    return lines;
}

} // namespace

QString TransferCenter::transferToolTip(const QVariantMap& progress)
{
    // A missing key gives an empty text, which is how optional rows drop out of the table below.
    const auto text = [&progress](const char* key) { return progress.value(QLatin1String(key)).toString(); };
    const auto of = [&](const char* key, const char* total) {
        // Both values go into one arg call, so a %1 inside the first is not taken for a place
        // marker.
        return centerText("%1 of %2").arg(text(key), text(total));
    };
    QString failed = text("transfer.failedCount").toHtmlEscaped();
    if (text("transfer.failedCount").toInt() != 0) {
        failed = QStringLiteral("<font color=\"red\">%1</font>").arg(failed);
        // The back ends' reasons reach no message box: the person sees
        // them here, each failed item with its own.
        const QStringList failures = progress.value(QStringLiteral("transfer.failures")).toStringList();
        // The list of reasons wins; the single last failure is shown only when there is no list.
        if (!failures.isEmpty())
            failed += failureLines(failures, text("transfer.failedCount").toInt());
        else if (!text("transfer.lastFailure").isEmpty())
            failed += QStringLiteral(" (%1)").arg(text("transfer.lastFailure").toHtmlEscaped());
    }
    struct Row {
        QString label;
        QString value; // escaped: sessions, folders and items are named by peers
        bool always;
    };
    // The text in failed already holds markup around parts escaped above, so it goes in as it is;
    // escaping it again would show the tags. Every other value is escaped here.
    const Row rows[] = {
        {centerText("Session"), FileSystemItem::visibleText(text("transfer.session")).toHtmlEscaped(), false},
        {centerText("Target directory"), text("transfer.targetDirectory").toHtmlEscaped(), false},
        {centerText("Current Item"), FileSystemItem::visibleText(text("transfer.currentItem")).toHtmlEscaped(), false},
        {centerText("Items"), of("transfer.processedCount", "transfer.count").toHtmlEscaped(), true},
        {centerText("Failed items"), text("transfer.failedCount").isEmpty() ? QString() : failed, false},
        {centerText("Bytes"), of("transfer.processedSize", "transfer.size").toHtmlEscaped(), true},
        {centerText("Time left"), text("transfer.leftTime").toHtmlEscaped(), false},
        {centerText("Time elapsed"), text("transfer.elapsedTime").toHtmlEscaped(), false},
        {centerText("Average Speed"), text("transfer.averageSpeed").toHtmlEscaped(), false},
    };
    // The pre style keeps runs of spaces in names and prevents wrapping.
    QString tip = QStringLiteral("<table style='white-space:pre'>");
    for (const Row& row : rows) {
        // Label and value are filled in together, so a percent sign followed by a digit in a
        // peer's file name stays literal.
        if (row.always || !row.value.isEmpty())
            tip += QStringLiteral("<tr><td align=right>%1: </td><td>%2</td>").arg(row.label, row.value);
    }
    return tip + QStringLiteral("</table>");
}

QIcon TransferCenter::transferIcon(const QVariantMap& progress)
{
    QIcon icon;
    // Only a transfer of exactly one item gets an icon for that item; with more, the icon stays
    // null and the action's icon is used.
    if (progress.value(QStringLiteral("transfer.count")).toInt() == 1) {
        ApplicationTheme* theme = ApplicationTheme::instance();
        switch (progress.value(QStringLiteral("transfer.currentItemType")).toInt()) {
        case 3: icon = theme->standardIcon(QStyle::SP_DirIcon); break;
        case 4: icon = theme->standardIcon(QStyle::SP_DirLinkIcon); break;
        case 2: icon = theme->standardIcon(QStyle::SP_FileLinkIcon); break;
        // Any other type, including a missing one, which reads as 0, is treated as a plain file
        // and gets its icon by name.
        default:
            if (CGlobalConfig* config = globalConfig())
                icon = config->fileIcon(progress.value(QStringLiteral("transfer.currentItem")).toString());
            break;
        }
    }
    // Also catches a single item for which no icon was found, for example when there is no global
    // configuration.
    return icon.isNull() ? actionIcon(progress) : icon;
}

QIcon TransferCenter::actionIcon(const QVariantMap& progress)
{
    const QString action = progress.value(QStringLiteral("transfer.action")).toString();
    QString name;
    // Opening a remote file fetches it first, so it shares the download icon.
    if (action == QLatin1String("transfer.download") || action == QLatin1String("transfer.open"))
        name = QStringLiteral("tovik::download");
    else if (action == QLatin1String("transfer.upload"))
        name = QStringLiteral("tovik::upload");
    else if (action == QLatin1String("transfer.remove"))
        name = QStringLiteral("tovik::remove");
    // An unknown or missing action gives a null icon, without asking the theme.
    return name.isEmpty() ? QIcon() : ApplicationTheme::instance()->icon(name);
}
