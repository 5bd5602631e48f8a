/*
 * Builds, copies and frees capture trees with malloc, realloc and free, so a node has to come from
 * create and end in this type's own free. A parent owns its children, and free and freeChildren
 * call each other to take down a whole subtree. When memory runs out, the functions first free
 * what they had taken over and then report it.
 */
#include "text/regex/CaptureTreeNode.h"

#include "text/regex/ErrorCodes.h"

#include <cstdlib>

namespace {

// Count and capacity are reset with the pointer, so the parent can take children again, starting
// from 8 slots.
void freeChildren(CaptureTreeNode* node)
{
    for (int i = 0; i < node->childCount; ++i)
        CaptureTreeNode::free(node->children[i]);
    std::free(node->children);
    node->children = nullptr;
    node->childCount = 0;
    node->childCapacity = 0;
}

} // namespace

CaptureTreeNode* CaptureTreeNode::create()
{
    auto* node = static_cast<CaptureTreeNode*>(std::malloc(sizeof(CaptureTreeNode)));
    if (!node)
        return nullptr;
    node->group = -1;
    node->start = -1;
    node->end = -1;
    node->childCapacity = 0;
    node->childCount = 0;
    node->children = nullptr;
    return node;
}

int CaptureTreeNode::addChild(CaptureTreeNode* parent, CaptureTreeNode* child)
{
    if (parent->childCount >= parent->childCapacity) {
        const int capacity = parent->childCapacity == 0 ? 8 : parent->childCapacity * 2;
        void* grown = capacity > parent->childCapacity
                          ? std::realloc(parent->children, sizeof(CaptureTreeNode*) * static_cast<size_t>(capacity))
                          : nullptr;
        if (!grown) {
            // This is the type's own free, which takes the child's subtree too. The child is not
            // in the array yet, so freeChildren would miss it.
            free(child);
            freeChildren(parent);
            return ErrorMemory;
        }
        parent->children = static_cast<CaptureTreeNode**>(grown);
        parent->childCapacity = capacity;
    }
    parent->children[parent->childCount++] = child;
    return 0;
}

CaptureTreeNode* CaptureTreeNode::clone(const CaptureTreeNode* node)
{
    CaptureTreeNode* copy = create();
    if (!copy)
        return nullptr;
    copy->group = node->group;
    copy->start = node->start;
    copy->end = node->end;
    for (int i = 0; i < node->childCount; ++i) {
        CaptureTreeNode* child = clone(node->children[i]);
        // A failed addChild has already freed the child.
        if (!child || addChild(copy, child) != 0) {
            free(copy);
            return nullptr;
        }
    }
    return copy;
}

void CaptureTreeNode::clear(CaptureTreeNode* node)
{
    freeChildren(node);
    node->group = -1;
    node->start = -1;
    node->end = -1;
}

void CaptureTreeNode::free(CaptureTreeNode* node)
{
    if (!node)
        return;
    freeChildren(node);
    std::free(node);
}
