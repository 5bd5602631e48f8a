#pragma once

// Which calls of a group PCRE2's form may spell as its own calls. Internal
// to the engine's compiler.

struct Node;
struct ParseEnv;

// Notes on the record, for each call of the bound tree, PCRE2's spelling of
// it, or marks the pattern the engine's alone. Both try a call's branches
// in the same order and may backtrack into it, so they find the same
// matches as long as nothing reads a group that a call sets while matching
// (a back-reference to it, a condition). Their groups differ where a call
// sets one: PCRE2 restores the groups a call set when it returns, the
// engine keeps them. A call inside the group it calls, which holds no other
// group, leaves the same value in both (the enclosing match sets it again);
// any other call makes the record's groups apart: the engine reads the
// groups of a match.
void notePcreCalls(Node* root, ParseEnv* env);
