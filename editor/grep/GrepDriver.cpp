#include "editor/grep/GrepDriver.h"

#include "app/UsableCores.h"
#include "editor/TextEncodings.h"
#include "editor/grep/DirScaner.h"
#include "editor/grep/FileScaner.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepWorkList.h"
#include "editor/grep/OpenViewAccess.h"
#include "editor/grep/WherePlan.h"
#include "kit/KitWindow.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/GrepSnapshot.h"

#include <QDir>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kFlushBytes = 1000000;
constexpr int kFlushMs = 1000;
// The collector also passes the finished files this often, output or not:
// it frees them as the run goes, instead of all of them after the last.
constexpr int kPassMs = 10;

QString markedText(const QString& text, char digit)
{
    if (text.isEmpty())
        return text;
    const QString marker = QStringLiteral("\x1B\x08") + QLatin1Char(digit);
    QString escaped = text;
    escaped.replace(QStringLiteral("\x1B\x08"), QStringLiteral("\x1B\x08\x1B"));
    return marker + escaped + marker;
}

} // namespace

GrepDriver::GrepDriver(const std::shared_ptr<Grep>& request, const QSet<QString>& openDocuments, KitWindow* window)
    : QThread(nullptr)
    , request_(request)
    , workList_(std::make_unique<GrepWorkList>(openDocuments))
    , views_(std::make_unique<OpenViewAccess>(window))
{
    GrepSnapshot::registerMetaType();
    walker_ = std::make_unique<DirScaner>(workList_.get(), request->where, request->baseFolder,
                                          request->minimumLength());
    const int count = scannersForMachine();
    for (int i = 0; i < count; ++i)
        scanners_.push_back(std::make_unique<FileScaner>(request_, workList_.get(), views_.get()));
    connect(this, &QThread::finished, this, &GrepDriver::finish);
}

int GrepDriver::scannersForMachine()
{
    return usableCores();
}

// Only once its thread has ended, or when it never started.
GrepDriver::~GrepDriver() = default;

void GrepDriver::setContextLines(int leading, int trailing)
{
    for (const auto& scanner : scanners_)
        scanner->setContextLines(leading, trailing);
}

QByteArray GrepDriver::headerText(const Grep& request)
{
    const QString find = markedText(request.pattern, request.kind == SearchRequest::FindAll ? '1' : '2');
    const QString replace = markedText(request.replacement, '3');
    QString text;
    switch (request.kind) {
    case SearchRequest::ReplaceAll:
        text = (tr("Replace %1 with %3 in \"%2\"") + QLatin1Char('\n')).arg(find, request.where, replace);
        break;
    case SearchRequest::PreviewAll:
        text = (tr("Preview of replace %1 with %3 in \"%2\"") + QLatin1Char('\n')).arg(find, request.where, replace);
        break;
    default:
        text = tr("Find %1 in \"%2\"").arg(find, request.where);
        break;
    }
    return QStringLiteral("[%1]\n").arg(text).toUtf8();
}

QString GrepDriver::patternError() const
{
    if (!(request_->options & (SearchRequest::RegularExpression | SearchRequest::WholeWord)))
        return QString();
    if (request_->compiledPatternFor(Encoding::utf8Codec(), &CodecUtf8))
        return QString();
    return request_->errorText();
}

void GrepDriver::stop()
{
    // No wait: a scanner may be held in a read of a file system whose
    // server stalled. The run's own thread waits for them.
    views_->cancel();
    cancelWorkers();
    cancel_ = true;
    workList_->wake();
}

void GrepDriver::cancelWorkers()
{
    walker_->cancel();
    for (const auto& scanner : scanners_)
        scanner->cancel();
    workList_->wake();
}

void GrepDriver::joinWorkers()
{
    walker_->wait();
    for (const auto& scanner : scanners_)
        scanner->wait();
}

void GrepDriver::run()
{
    elapsed_.start();
    QByteArray header = headerText(*request_);
    emitText(header);
    const QString error = patternError();
    if (!error.isEmpty()) {
        // Nothing is searched: the pattern's fault is the answer, not "no hits".
        pending_ = '[' + GrepSnapshot::escape(tr("Invalid pattern: %1").arg(error).toUtf8()) + "]\n";
        return;
    }
    const WherePlan plan = WherePlan::parse(request_->where, request_->baseFolder);
    for (const QString& path : plan.missing)
        pending_ += '[' + GrepSnapshot::escape(tr("No such folder or file: %1").arg(QDir::toNativeSeparators(path)).toUtf8()) + "]\n";
    // Nothing left to search: the missing places are the answer, not "no hits".
    if (!plan.missing.isEmpty() && plan.targets.isEmpty())
        return;
    walker_->start(QThread::InheritPriority);
    for (const auto& scanner : scanners_)
        scanner->start(QThread::InheritPriority);
    collect();
    cancelWorkers();
    joinWorkers();
}

void GrepDriver::collect()
{
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    // One buffer for the whole run: emptying it keeps its room.
    pending_.reserve(2 * kFlushBytes);
    while (!cancel_ && !workList_->isFinished()) {
        const auto now = std::chrono::steady_clock::now();
        const qint64 wait = pending_.isEmpty() ? kPassMs : std::clamp<qint64>(kFlushMs - sinceFlush.elapsed(), 0, kPassMs);
        const auto deadline = now + std::chrono::milliseconds(wait);
        workList_->waitForOutput(deadline, cancel_);
        workList_->takeCompleted(pending_);
        if (!pending_.isEmpty() && (pending_.size() > kFlushBytes || sinceFlush.elapsed() >= kFlushMs)) {
            emitText(pending_);
            sinceFlush.restart();
        }
    }
}

void GrepDriver::finish()
{
    // The workers ended before the run's thread did.
    if (cancel_)
        pending_ += "[User Canceled] ";
    pending_ += QStringLiteral("[Elapsed: %1ms]").arg(elapsed_.elapsed()).toUtf8();
    emitText(pending_);
    Q_EMIT done();
    deleteLater();
}

void GrepDriver::emitText(QByteArray& text)
{
    if (text.isEmpty())
        return;
    QSharedPointer<GrepSnapshot> snapshot(new GrepSnapshot);
    snapshot->appendMarked(text);
    text.resize(0);
    Q_EMIT found(snapshot);
}
