#pragma once

#include "actions/KeyPattern.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One binding of a key map: a pattern over key units and the command it runs.
// Held by shared pointer in the key map's groups and in the pending state of
// the kit windows. GUI thread only.
struct KeyMapEntry {
    enum Kind { ActionKind = 0, MapKind = 1, ScriptKind = 2 };

    QString keys; // the key text turned into units
    std::unique_ptr<KeyPattern> pattern;
    // Whether a match of this entry has hit the matching limits: that is
    // logged once, not on every key.
    bool limitReported = false;
    // The units a match can begin with; empty when the pattern does not tell.
    std::vector<int> firstUnits;
    bool repeatable = false;
    int modes = 0;
    int kind = ActionKind;
    // Text, then the compiled function for scripts and conditions.
    QVariant command;
    QVariant when;
    // What the command and the condition were written as, to compile them
    // again in a new script engine.
    QVariant commandSource;
    QVariant whenSource;
};

// The keys pressed in one kit window since its last complete or rejected
// sequence, and the entries that still match them partially.
struct PendingKeys {
    QList<std::shared_ptr<KeyMapEntry>> candidates;
    QString sequence;
};
Q_DECLARE_METATYPE(PendingKeys)
