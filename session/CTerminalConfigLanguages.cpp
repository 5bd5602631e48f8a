// The terminal language systems of the kit's "schemes" folder.

#include "session/CTerminalConfig.h"

#include "session/LanguageSystem.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(terminalLanguagesLog, "ardvane.session.languages")

void CTerminalConfig::loadTerminalLanguages(const QString& folder)
{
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
    language->index = int(terminalLanguages_.size());
    terminalLanguages_.push_back(std::move(language));
    return true;
}

bool CTerminalConfig::completeTerminalLanguage(LanguageSystem* language)
{
    return language && language->complete();
}

LanguageSystem* CTerminalConfig::terminalLanguage(const QString& name) const
{
    const QString wanted = name.toLower();
    for (const auto& language : terminalLanguages_) {
        if (language->system == wanted)
            return language.get();
    }
    return nullptr;
}
