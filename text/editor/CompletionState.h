#pragma once

#include <cstdint>
#include <memory>

class CompletionPopup;
struct CompletionItemList;

// What an editor keeps for its completion list: the list widget (none until
// the first non-empty list), the list it shows, and the settings that
// outlive the widget. Owned by the Editor; GUI thread only.
struct CompletionState {
    CompletionState();
    ~CompletionState();
    CompletionState(const CompletionState&) = delete;
    CompletionState& operator=(const CompletionState&) = delete;

    static constexpr int32_t kDefaultRows = 7;
    static constexpr int32_t kLeastRows = 4;

    std::unique_ptr<CompletionPopup> popup;
    std::shared_ptr<CompletionItemList> list;
    // 0 for the auto-completion list, else the type of a user list; every
    // completer event carries it.
    int32_t listType = 0;
    // In average characters of the text font; 0 for no limit.
    int32_t maxWidthChars = 0;
    // Kept here too, so a list widget made again gets the rows last set.
    int32_t maxRows = kDefaultRows;
};
