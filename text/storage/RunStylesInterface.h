#pragma once

#include <cstdint>

// What the text buffers and layer lists call on every run-length store that
// follows the text: length changes and run queries, whatever the value width.
class RunStylesInterface {
public:
    virtual ~RunStylesInterface() = default;
    // delta > 0 opens space (taking the value of the run it extends), < 0 deletes.
    virtual void applyLengthChange(int64_t position, int64_t delta) = 0;
    virtual int32_t runFromPosition(int64_t position) const = 0;
    virtual int32_t runCount() const = 0;
    virtual int64_t runStart(int32_t run) const = 0;
    virtual int64_t runEnd(int32_t run) const = 0;
    virtual int64_t startOfRunAt(int64_t position) const = 0;
    virtual int64_t endOfRunAt(int64_t position) const = 0;
};
