#include "editor/LanguageLoadJob.h"

#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"

#include <QThreadPool>

void LanguageLoadJob::start(EditorLanguage* language, QObject* receiver, std::function<void()> done)
{
    // Lives on the caller's thread, connected before the worker can emit.
    auto* job = new LanguageLoadJob;
    connect(job, &LanguageLoadJob::loaded, receiver, std::move(done));
    connect(job, &LanguageLoadJob::loaded, job, &QObject::deleteLater);
    QThreadPool::globalInstance()->start([job, language] {
        if (CEditorConfig* config = CEditorConfig::inUse())
            config->readLanguageFiles(language);
        // Delivered on the job's thread: its receivers live there.
        Q_EMIT job->loaded();
    });
}
