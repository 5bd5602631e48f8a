#pragma once

#include <QString>

// Symbolic links on this machine, read and made as they stand: a relative
// target stays relative, and nothing is followed.
class LocalLinks {
public:
    // What the link at the path holds; empty with the reason in failure
    // when it is no link or cannot be read.
    static QString read(const QString& path, QString* failure);
    // Makes a link at the path holding the target. A link already there is
    // replaced; anything else there is left alone and refuses the link.
    static bool make(const QString& path, const QString& target, QString* failure);
};
