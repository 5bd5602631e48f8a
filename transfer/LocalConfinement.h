#pragma once

#include <QString>

#include <cstdint>

// Keeps what a peer names (a listing entry, a modem header, a remote folder)
// from writing anywhere but inside the folder the user chose.
class LocalConfinement {
public:
    // A name that is one plain path component: not empty, not "." or "..",
    // without "/" or NUL.
    static bool isPlainName(const QString& name);
    // The folder in its canonical form with a final "/"; empty when it does
    // not exist.
    static QString canonicalFolder(const QString& folder);
    // Whether the path, with every link of its existing part resolved, lies
    // inside the canonical folder (or is it). A path whose last component is
    // a link counts by the link itself, which O_NOFOLLOW then refuses.
    static bool staysInside(const QString& canonicalRoot, const QString& path);
    // A relative path with "." and ".." segments resolved without ever
    // climbing above its start, and no leading "/".
    static QString confinedRelativePath(const QString& path);
    // Opens for writing without following a link at the last component;
    // at offset 0 the file is emptied, beyond it the first offset bytes stay.
    // A new file gets the mode (the process umask applies as well). The
    // descriptor, or -1 with errno set.
    static int openForWriting(const QString& path, int64_t offset, uint32_t mode);
};
