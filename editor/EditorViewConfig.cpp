#include "editor/EditorViewConfig.h"

#include "editor/FileReader.h"

namespace {

void retire(FileReader* reader)
{
    if (!reader)
        return;
    reader->disconnect();
    reader->setParent(nullptr);
    // Deleted once its thread has seen the request and ended, and never at
    // once: a load on the GUI thread may still be inside it.
    reader->requestInterruption();
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    if (!reader->isRunning())
        reader->deleteLater();
}

} // namespace

EditorViewConfig::EditorViewConfig(SharedConfigHandler* handler)
    : SharedConfig(handler)
{
}

EditorViewConfig::~EditorViewConfig()
{
    // The last view is gone: nothing may outlive it waiting for a consumer.
    if (reader_) {
        reader_->disconnect();
        delete reader_;
    }
}

void EditorViewConfig::setReader(FileReader* reader)
{
    ++loadGeneration;
    if (reader_ != reader)
        retire(reader_);
    reader_ = reader;
    if (reader_)
        reader_->setParent(nullptr);
}
