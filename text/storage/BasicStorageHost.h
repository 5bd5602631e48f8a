/*
 * Lends out pointers to tables it holds as members, so they are not null and stay valid exactly as
 * long as the host; the two recording answers simply repeat public flags that its owner can set
 * between changes.
 */
#pragma once

#include "text/storage/LineMarkers.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/MarginTexts.h"
#include "text/storage/StorageHost.h"

// A storage host that simply owns the per-line tables.
class BasicStorageHost : public StorageHost {
public:
    BasicStorageHost() = default;

    LineMarkers* lineMarkers() override { return &markers; }
    MarginTexts* marginTexts() override { return &margins; }
    LineStateFlags* lineStates() override { return &states; }
    bool recordsUndo() const override { return undoRecording; }
    bool snapshotsSuppressed() const override { return suppressSnapshots; }

    LineMarkers markers;
    MarginTexts margins;
    LineStateFlags states;
    bool undoRecording = true;
    bool suppressSnapshots = false;
};
