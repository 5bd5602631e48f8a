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
        case NodeBackref:
            walk.readsGroups = true;
            return;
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

bool holdsGroup(Node* node)
{
    for (; node;) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            if (holdsGroup(node->car))
                return true;
            node = node->cdr;
            continue;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCapture)
                return true;
            node = node->target;
            continue;
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        default:
            return false;
        }
    }
    return false;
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
        if (holdsGroup(group->target))
            reg->pcreGroupsApart = 1;
        reg->pcreCalls[reg->pcreCallCount++] = {at, length, group->groupNumber};
    }
    if (walk.outsideItsGroup)
        reg->pcreGroupsApart = 1;
}
