#pragma once

#include <QString>

#include <memory>
#include <vector>

class TermDefinition;

// The loaded terminal types, in load order. Owned by the session store; the
// definitions live as long as the list and are read from every session thread
// once loading is over.
class TermDefinitionList {
public:
    TermDefinitionList();
    TermDefinitionList(TermDefinitionList&&) noexcept;
    ~TermDefinitionList();

    // Every "*.term" file of the folder, in directory order.
    void loadFolder(const QString& folder);
    // False when the file cannot be read; nothing is registered then.
    bool loadFile(const QString& path, const QString& baseName);
    // The first definition whose name equals the given one without regard to case;
    // null when none does.
    const TermDefinition* find(const QByteArray& name) const;
    int count() const { return int(definitions_.size()); }

private:
    std::vector<std::unique_ptr<TermDefinition>> definitions_;
};
