#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct GrepFolder;

// One file of a find-in-files run, from the folder walk to the collected
// result text. Its output is written only by the scanner that took it and
// read only by the collector, each under the work list's lock.
struct GrepWorkItem {
    enum State : uint32_t {
        OutputReady = 0x1, // output holds text not collected yet
        Processed = 0x2,   // the scanner is done with the file
    };

    uint32_t state = 0;
    // The size the walk saw; -1 when the walk did not look.
    int64_t size = -1;
    QString path;
    // The listed folder that holds the file, and its name there (the
    // system's bytes): scanners open it from a handle on the folder, which
    // the system finds without walking the whole path again. Null for the
    // run's start files.
    const GrepFolder* folder = nullptr;
    QByteArray name;
    // The walk followed a link to it: it may really lie outside the start folder.
    bool throughLink = false;
    QByteArray output;
};
