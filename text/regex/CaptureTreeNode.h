#pragma once

#include <cstdint>

// One node of a capture history: a group's span and the captures made inside
// it. The root has group -1. Nodes are plain records so that the matcher can
// build them without exceptions; every function reports failure by value.
struct CaptureTreeNode {
    int group;
    int64_t start;
    int64_t end;
    int childCapacity;
    int childCount;
    CaptureTreeNode** children;

    // A node of group -1 with unknown positions; null when memory runs out.
    static CaptureTreeNode* create();
    // Takes ownership of child. -5 when the child array cannot grow; then the
    // parent's whole subtree (the child included) is freed and the parent is
    // left without children.
    static int addChild(CaptureTreeNode* parent, CaptureTreeNode* child);
    // Deep copy; null when any allocation fails.
    static CaptureTreeNode* clone(const CaptureTreeNode* node);
    // Frees the children and resets the node to an empty root.
    static void clear(CaptureTreeNode* node);
    static void free(CaptureTreeNode* node);
};
