#pragma once

#include <cstdint>
#include <string>

struct CaptureTreeNode;

// The group positions of the last engine match: start and end of each group
// at 64-bit positions, -1 for a group that took no part. Arrays only grow.
struct MatchRegion {
    int allocated;
    int count;
    int64_t* starts;
    int64_t* ends;
    CaptureTreeNode* history;

    // A zeroed record, or null when memory runs out.
    static MatchRegion* create();
    static void init(MatchRegion* region);
    // count = n, with at least max(n, 10) slots; -5 when the arrays cannot grow
    // (they are then freed and allocated is 0).
    static int resize(MatchRegion* region, int n);
    // Unsets every group below count and frees the capture history.
    static void clear(MatchRegion* region);
    static int resizeClear(MatchRegion* region, int n);
    // -30 for a negative slot; a slot beyond the arrays grows the region to slot + 1 groups.
    static int set(MatchRegion* region, int slot, int64_t start, int64_t end);
    static void copy(MatchRegion* to, const MatchRegion* from);
    static void free(MatchRegion* region);
};

// The capture-history root of a region, null without a region.
CaptureTreeNode* regionCaptureTree(const MatchRegion* region);

// One named group that took part in a match.
struct NamedGroupMatch {
    int group = 0;
    std::string name;
    int64_t start = -1;
    int64_t end = -1;
};

// The calling thread's region, created on first use and freed when the thread ends.
MatchRegion* threadMatchRegion();
// Replaces the thread's region (the previous one is freed) unless it is the same.
void setThreadMatchRegion(MatchRegion* region);
// The thread's region without creating one.
MatchRegion* currentThreadMatchRegion();
void releaseThreadMatchRegion();
