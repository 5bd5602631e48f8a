#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One small file of a batch the engine hands its back end to move whole
// (SuperTransfer::moveWholeFiles).
struct TransferWholeFile {
    QString path;     // on the engine's file system
    QByteArray data;  // fetched, or to be stored
    int64_t size = 0; // the bytes to fetch
    bool ok = false;
    int code = 0;
    // Why it failed; empty when the back end reported the failure itself.
    QString error;
};
