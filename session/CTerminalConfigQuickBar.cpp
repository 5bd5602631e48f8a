// The quick-bar commands of the store: "quickbar.config", a JSON array of
// objects whose members begin with "quick.".

#include "session/CTerminalConfig.h"

#include "app/AtomicSave.h"
#include "session/JsonArrayFile.h"

#include <json/value.h>

const Json::Value& CTerminalConfig::quickBarConfig()
{
    if (quickBar_)
        return *quickBar_;
    quickBarFile_ = std::make_unique<JsonArrayFile>(userFilePath("/quickbar.config"));
    Json::Value read;
    // A missing or damaged file is an empty list; a damaged one is kept aside
    // before the next save may replace it.
    if (quickBarFile_->load(read) == JsonArrayFile::LoadResult::Loaded)
        quickBar_ = std::make_unique<Json::Value>(std::move(read));
    else
        quickBar_ = std::make_unique<Json::Value>();
    return *quickBar_;
}

bool CTerminalConfig::saveQuickBarConfig(const Json::Value& document, QString* failure)
{
    quickBarConfig();
    *quickBar_ = document;
    QString message;
    // A null document is the empty list; "null" on disk would not read back.
    const Json::Value written = document.isNull() ? Json::Value(Json::arrayValue) : document;
    if (quickBarFile_->save(written, &message))
        return true;
    if (failure)
        *failure = message;
    else
        reportSaveFailure(message, SaveFailureReport::Prompt);
    return false;
}

QString CTerminalConfig::quickBarFileProblem() const
{
    return quickBarFile_ ? quickBarFile_->problem() : QString();
}
