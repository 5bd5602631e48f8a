#pragma once

#include <QString>

#include <cstdint>

// One running copy per profile. The copy that works on a profile holds a
// kernel lock on "profile.lock" in its folder for as long as it runs: two
// copies on one profile would each write back what they read at start and
// lose the other's sessions and settings. The kernel lets the lock go when
// the process ends in any way (a kill, a crash), so no profile stays locked
// by a copy that is gone. Process-wide; GUI thread only.
class ProfileLock {
public:
    enum class Result {
        Held,       // this process holds the profile
        InUse,      // another process holds it
        Unlockable, // no lock file could be made there (a read-only profile)
    };

    // Takes the profile folder for this process; the one it held before is
    // let go once the new one is held. Holding the same folder again is
    // held already. On InUse, holder is the process that holds it (0 when
    // it did not say).
    static Result hold(const QString& folder, int64_t* holder = nullptr);
};
