#pragma once

#include "editor/grep/ScanRules.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the Where text of a find-in-files request asks for: the folders and
// files to start from, and the wildcard rules for what lies beneath. Parts
// are separated by ":" or ";"; a part that names an existing absolute path
// is a place to start, a part beginning with "-" excludes what it matches,
// and anything else includes what it matches. Parts starting with "./" or
// "../" (and "." and "..") are taken from the base folder; a part that
// still climbs above the root is dropped. A part that names a path without
// a wildcard, where nothing is, is listed as missing.
struct WherePlan {
    struct Target {
        QString path;
        bool folder = false;
    };

    static WherePlan parse(const QString& where, const QString& baseFolder);
    // The part made absolute against the base folder where it asks for it;
    // empty when it is not a valid path.
    static QString normalizedPart(const QString& part, const QString& baseFolder);

    QList<Target> targets;
    ScanRules rules;
    QStringList missing;
};
