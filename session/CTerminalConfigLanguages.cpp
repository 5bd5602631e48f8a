// The terminal language systems of the kit's "schemes" folder.

#include "session/CTerminalConfig.h"

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "session/LanguageSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

// Reads one language system from each subfolder of a folder, keeps them in terminalLanguages_ and
// finds them by name. A folder that cannot be read is logged and noted in definitionProblems_, and
// the others still load. The tools of a system are not read here but by the loader handed to
// LanguageSystem, which reports its own failures.
Q_LOGGING_CATEGORY(terminalLanguagesLog, "ardvane.session.languages")

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CTerminalConfig", text);
}

// Shown from the event loop: the loader runs holding the loaders' lock, which
// a box waiting for the user would keep from every other loader meanwhile.
void tellUserLater(const QString& text)
{
    qCWarning(terminalLanguagesLog).noquote() << text;
    // The lambda holds a copy of the text because it runs after this function has returned.
    // Without an application object the log line is all there is.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application,
            [text] { MessagePrompt::warning(nullptr, tr("Terminal language systems"), text); }, Qt::QueuedConnection);
}

} // namespace

void CTerminalConfig::installTerminalLanguageLoader()
{
    // The lambda captures no store; it looks up the global configuration each time it runs.
    LanguageSystem::setLoader([](LanguageSystem& language) {
        // A system without a tools file simply has no tools of its own.
        const QString tools = language.companionPath(".tools");
        CGlobalConfig* global = globalConfig();
        if (!global || !QFileInfo::exists(tools))
            return;
        if (!global->loadSchemeTools(tools, language.system))
            tellUserLater(tr("The tools of the language system \"%1\" cannot be read from %2: it must be a JSON "
                             "array.").arg(language.system, QDir::toNativeSeparators(tools)));
    });
}

void CTerminalConfig::loadTerminalLanguages(const QString& folder)
{
    // Unsorted leaves the order to the file system, so the index given below is no lasting
    // identity of a system.
    const QFileInfoList folders = QDir(folder.isEmpty() ? systemFilePath("/schemes") : folder)
                                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : folders)
        loadTerminalLanguage(entry.absoluteFilePath(), entry.fileName());
}

bool CTerminalConfig::loadTerminalLanguage(const QString& folderPath, const QString& folderName)
{
    QString problem;
    std::shared_ptr<LanguageSystem> language = LanguageSystem::load(folderPath, folderName, &problem);
    if (!language) {
        qCWarning(terminalLanguagesLog).noquote() << problem;
        definitionProblems_.append(problem);
        return false;
    }
    // Taken before the push, so the index equals the position in the vector: the first system gets
    // 0, and a folder that failed uses up no number. Removing or reordering entries would break
    // this.
    language->index = int(terminalLanguages_.size());
    terminalLanguages_.push_back(std::move(language));
    return true;
}

bool CTerminalConfig::completeTerminalLanguage(LanguageSystem* language)
{
    // Null gives false, so a failed terminalLanguage() lookup can be passed straight in.
    return language && language->complete();
}

LanguageSystem* CTerminalConfig::terminalLanguage(const QString& name) const
{
    // Just the wanted name is lowered, so the match relies on system being in lower case already.
    const QString wanted = name.toLower();
    for (const auto& language : terminalLanguages_) {
        if (language->system == wanted)
            return language.get();
    }
    return nullptr;
}
