#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

class FileSystemItem;

// The type texts of many entries at once, as a sort by type needs them.
// An entry's text comes from a MIME look-up by its name, which is dear; but
// for almost every name only the kind, the part from the first "." on and
// the execute bits decide it, so entries that share those share one
// look-up. Names that a name-specific pattern of the MIME database could
// match ("Makefile", "CMakeLists.txt", "core", "foo~") are looked up on
// their own. The texts of a kind never change, so one instance may serve
// every sort of a view; GUI thread only.
class FileTypeTexts {
public:
    QString typeText(const FileSystemItem& item);
    // How many entries were looked up rather than found in the cache.
    int64_t lookups() const { return lookups_; }

private:
    QHash<QString, QString> byKey_;
    int64_t lookups_ = 0;
};
