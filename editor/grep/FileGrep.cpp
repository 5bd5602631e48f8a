#include "editor/grep/FileGrep.h"

#include "editor/grep/GrepDriver.h"
#include "text/storage/GrepSnapshot.h"

FileGrep::FileGrep(const std::shared_ptr<Grep>& request, const QSet<QString>& openDocuments, KitWindow* window,
                   QObject* parent)
    : QObject(parent)
    , driver_(new GrepDriver(request, openDocuments, window))
{
    connect(driver_, &GrepDriver::found, this, &FileGrep::found);
    connect(driver_, &GrepDriver::done, this, &FileGrep::end);
}

FileGrep::~FileGrep()
{
    if (!driver_)
        return;
    if (!started_) {
        delete driver_;
        return;
    }
    // No wait: the driver may wait for a scanner held in a stalled read. It
    // goes on alone, and its pieces reach no one.
    driver_->stop();
}

void FileGrep::setContextLines(int leading, int trailing)
{
    driver_->setContextLines(leading, trailing);
}

void FileGrep::start(QThread::Priority priority)
{
    started_ = true;
    driver_->start(priority);
}

void FileGrep::stop()
{
    if (driver_)
        driver_->stop();
}

void FileGrep::end()
{
    Q_EMIT finished();
    deleteLater();
}
