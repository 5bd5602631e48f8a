#pragma once

class QStringList;

// The modes of editbench, one per file; each takes the arguments after the
// mode name, prints its figures as "name value" lines and returns the exit
// status.

// type FILE [COUNT]: COUNT characters typed one by one at random places.
int runTypeBench(const QStringList& arguments);
// carets N: one character typed at N carets.
int runCaretsBench(const QStringList& arguments);
// The terminal mode (see EditBenchTerminal.cpp).
int runTerminalBench(const QStringList& arguments);
