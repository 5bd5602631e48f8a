/*
 * Loads terminal type definitions from files and looks them up by name. A file that fails to load
 * is skipped and the rest of its folder is still read. Pointers from find stay valid while more
 * files load, since a growing vector moves its unique_ptrs, not the definitions.
 */
#include "terminal/emulator/TermDefinitionList.h"

#include "terminal/emulator/TermDefinition.h"

#include <QDir>
#include <QFileInfo>

TermDefinitionList::TermDefinitionList() = default;
TermDefinitionList::TermDefinitionList(TermDefinitionList&&) noexcept = default;
TermDefinitionList::~TermDefinitionList() = default;

void TermDefinitionList::loadFolder(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({"*.term"}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files)
        loadFile(file.absoluteFilePath(), file.completeBaseName());
}

bool TermDefinitionList::loadFile(const QString& path, const QString& baseName)
{
    auto definition = TermDefinition::load(path, baseName);
    if (!definition)
        return false;
    definitions_.push_back(std::move(definition));
    return true;
}

const TermDefinition* TermDefinitionList::find(const QByteArray& name) const
{
    // When two files carry the same name, the one loaded first hides the other.
    for (const auto& definition : definitions_) {
        if (qstricmp(definition->name.constData(), name.constData()) == 0)
            return definition.get();
    }
    return nullptr;
}
