#include "text/regex/PcreCalls.h"

#include "text/regex/ParseEnv.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SyntaxNode.h"

#include <algorithm>
#include <vector>

namespace {

struct CallWalk {
    std::vector<Node*> openGroups; // the capture groups around the node walked
    std::vector<Node*> calls;
    std::vector<int> readGroups; // the groups of back-references
    // Whether a group that a call sets is read while matching (a condition may read any).
    bool readsGroups = false;
    // Whether a call sets a group that the enclosing match need not set again.
    bool outsideItsGroup = false;
};

void walkCalls(Node* node, CallWalk& walk)
{
    for (; node;) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            walkCalls(node->car, walk);
            node = node->cdr;
            continue;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCondition)
                walk.readsGroups = true;
            if (node->enclosureType == EnclosureCapture) {
                walk.openGroups.push_back(node);
                walkCalls(node->target, walk);
                walk.openGroups.pop_back();
                return;
            }
            node = node->target;
            continue;
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        case NodeBackref: {
            const int* groups = backrefGroups(node);
            walk.readGroups.insert(walk.readGroups.end(), groups, groups + node->backCount);
            return;
        }
        case NodeCall: {
            const auto& open = walk.openGroups;
            if (std::find(open.begin(), open.end(), node->callTarget) == open.end())
                walk.outsideItsGroup = true;
            walk.calls.push_back(node);
            return;
        }
        default:
            return;
        }
    }
}

// Appends the numbers of the groups inside node.
void innerGroups(Node* node, std::vector<int>& out)
{
    for (; node;) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            innerGroups(node->car, out);
            node = node->cdr;
            continue;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCapture)
                out.push_back(node->groupNumber);
            node = node->target;
            continue;
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        default:
            return;
        }
    }
}

// Where the call's text "\g<...>" or "\g'...'" lies in the pattern, or false
// for a call written otherwise.
bool callText(const Node* call, const ParseEnv* env, uint32_t* at, uint32_t* length)
{
    if (!call->nameStart || !call->nameEnd || call->nameStart - env->pattern < 3)
        return false;
    const uint8_t* from = call->nameStart - 3;
    const uint8_t* to = call->nameEnd + 1;
    if (to > env->patternEnd || from[0] != '\\' || from[1] != 'g'
        || !((from[2] == '<' && to[-1] == '>') || (from[2] == '\'' && to[-1] == '\'')))
        return false;
    *at = static_cast<uint32_t>(from - env->pattern);
    *length = static_cast<uint32_t>(to - from);
    return true;
}

} // namespace

void notePcreCalls(Node* root, ParseEnv* env)
{
    CallWalk walk;
    walkCalls(root, walk);
    if (walk.calls.empty())
        return;
    re_pattern_buffer* reg = env->regex;
    // A back-reference reads alike a group that no call sets: one outside
    // every called group.
    std::vector<int> called;
    for (Node* call : walk.calls) {
        if (call->callTarget)
            innerGroups(call->callTarget, called);
    }
    for (const int group : walk.readGroups) {
        if (std::find(called.begin(), called.end(), group) != called.end())
            walk.readsGroups = true;
    }
    if (walk.readsGroups || walk.calls.size() > static_cast<size_t>(CallSpellingSlots)) {
        env->pcreIncompatible = true;
        return;
    }
    for (Node* call : walk.calls) {
        Node* group = call->callTarget;
        uint32_t at = 0;
        uint32_t length = 0;
        // Group 0 is the whole pattern, which PCRE2's form wraps in an anchor of its own.
        if (!group || group->groupNumber <= 0 || !callText(call, env, &at, &length)) {
            env->pcreIncompatible = true;
            return;
        }
        std::vector<int> inside;
        innerGroups(group->target, inside);
        if (!inside.empty())
            reg->pcreGroupsApart = 1;
        reg->pcreCalls[reg->pcreCallCount++] = {at, length, group->groupNumber};
    }
    if (walk.outsideItsGroup)
        reg->pcreGroupsApart = 1;
}
