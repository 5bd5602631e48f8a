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
// history-find LINES PATTERN [literal]: find_ms, find_back_ms and count_ms of
// PATTERN in a terminal's history of `seq 1 LINES` (see EditBenchHistory.cpp).
int runHistoryFindBench(const QStringList& arguments);
// replace-all FILE PATTERN REPLACEMENT [literal|word|regex]: count, replace_ms, undo_ms.
int runReplaceAllBench(const QStringList& arguments);
// find-count FILE PATTERN literal|word|regex: the match count and ms.
int runFindCountBench(const QStringList& arguments);
// lines sort|unique|reverse|join FILE [OUT]: ms of the line command over the whole text;
// OUT receives the text it made.
int runLinesBench(const QStringList& arguments);
// save FILE: open_ms, and save_ms of saving FILE over itself after one typed character.
int runSaveBench(const QStringList& arguments);
