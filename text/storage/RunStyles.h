#pragma once

#include "text/storage/GapBuffer.h"
#include "text/storage/RunStylesInterface.h"

#include <cstdint>
#include <memory>

class Partitioning;
class SkipPartition;

// One value per position of a 64-bit range, kept as runs of equal values: run
// i is partition i of the table P and its value is element i of the values
// buffer (which holds one meaningless element more). Every run is non-empty
// except the single run of an empty store; changed ranges merge with equal
// neighbours. Instances are explicit (RunStyles.cpp); use the named classes.
template <typename P, typename Values, typename T>
class RunStylesTemplate : public RunStylesInterface {
public:
    explicit RunStylesTemplate(int64_t length = 0, T value = T());
    ~RunStylesTemplate() override;
    RunStylesTemplate(const RunStylesTemplate&) = delete;
    RunStylesTemplate& operator=(const RunStylesTemplate&) = delete;

    void applyLengthChange(int64_t position, int64_t delta) override;
    int32_t runFromPosition(int64_t position) const override;
    int32_t runCount() const override;
    int64_t runStart(int32_t run) const override;
    int64_t runEnd(int32_t run) const override;
    int64_t startOfRunAt(int64_t position) const override;
    int64_t endOfRunAt(int64_t position) const override;

    void reset(int64_t length, T value);
    int64_t length() const;
    T valueOfRun(int32_t run) const;
    T valueAt(int64_t position) const { return valueOfRun(runFromPosition(position)); }
    // Sets [position, position + length) to value. True when the range ended up
    // in a run that already held the value (or nothing changed), false when a
    // run was made for it; changed says whether anything changed.
    bool fillRange(int64_t position, T value, int64_t length, bool* changed = nullptr);
    // Sets [starts[i], ends[i]) to values[i] for each i, with the same result
    // as that many fillRange calls in order. Ranges that ascend, do not
    // overlap and lie in the last run (a store filled front to back, a line's
    // colours at a time) go in at once.
    void fillRanges(const int64_t* starts, const int64_t* ends, const T* values, int count);
    // Mode 0: at a run start the space takes the value before it; mode 1: the
    // value of the run it lands in; mode 2: as 1, but a non-zero run gets 0.
    void insertSpace(int64_t position, int64_t length, int mode);
    void deleteRange(int64_t position, int64_t length);
    void removeRuns(int32_t run, int32_t count);
    // The run takes the value, merging with neighbours that already hold it.
    void setRunValue(int32_t run, T value);
    // Clears the mask's bits in the values of runs first to last, merging
    // runs that end up equal: as setRunValue on each from the last back, in
    // one pass (a line of millions of runs marked for restyling).
    void clearValueBits(int32_t first, int32_t last, T mask);
    // The first run from run on whose value has any of the mask's bits; runCount() when none has.
    int32_t nextRunWithBits(int32_t run, T mask) const;

    // Hands the tables over to a wider store of the same family.
    std::unique_ptr<P> takeStarts();
    std::unique_ptr<Values> takeValues();
    void adopt(std::unique_ptr<P> starts, std::unique_ptr<Values> values);
    const Values& values() const { return *values_; }

private:
    void insertRun(int32_t run, int64_t start, T value);

    std::unique_ptr<P> starts_;
    std::unique_ptr<Values> values_;
    T defaultValue_;
};

extern template class RunStylesTemplate<Partitioning, GapBuffer<unsigned char>, unsigned char>;
extern template class RunStylesTemplate<Partitioning, GapBuffer<unsigned short>, unsigned short>;
extern template class RunStylesTemplate<Partitioning, GapBuffer<unsigned int>, unsigned int>;
extern template class RunStylesTemplate<Partitioning, GapBuffer<unsigned long long>, unsigned long long>;
extern template class RunStylesTemplate<Partitioning, GapBuffer<double>, double>;
extern template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned char>, unsigned char>;
extern template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned short>, unsigned short>;
extern template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned int>, unsigned int>;

#define ARDVANE_RUN_STYLES(Name, P, T)                                                                                 \
    class Name : public RunStylesTemplate<P, GapBuffer<T>, T> {                                                        \
    public:                                                                                                            \
        explicit Name(int64_t length = 0)                                                                              \
            : RunStylesTemplate(length)                                                                                \
        {                                                                                                              \
        }                                                                                                              \
        ~Name() override;                                                                                              \
    };

ARDVANE_RUN_STYLES(Uint8RunStyles, Partitioning, unsigned char)
ARDVANE_RUN_STYLES(Uint16RunStyles, Partitioning, unsigned short)
ARDVANE_RUN_STYLES(Uint32RunStyles, Partitioning, unsigned int)
ARDVANE_RUN_STYLES(Uint64RunStyles, Partitioning, unsigned long long)
ARDVANE_RUN_STYLES(Uint8SkipRunStyles, SkipPartition, unsigned char)
ARDVANE_RUN_STYLES(Uint16SkipRunStyles, SkipPartition, unsigned short)
ARDVANE_RUN_STYLES(Uint32SkipRunStyles, SkipPartition, unsigned int)

#undef ARDVANE_RUN_STYLES

using DoubleRunStyles = RunStylesTemplate<Partitioning, GapBuffer<double>, double>;
