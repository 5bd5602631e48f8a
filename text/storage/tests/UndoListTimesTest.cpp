#include "UndoTestDocument.h"

#include "text/storage/UndoModel.h"

#include <gtest/gtest.h>

namespace test_UndoListTimesTest {

namespace {
// Minutes past the base time at which the next action begins.
int64_t g_minutesAhead = 0;

int64_t clockAhead()
{
    return UndoHistory::baseTime() + g_minutesAhead * 60000 + 30000;
}
} // namespace

// The undo list shows when each action began; a session that stays open for
// months must not see those times wrap round to the first weeks.
TEST(UndoListTimes, KeepEveryMinuteTheHistoryKeeps)
{
    const int64_t cases[] = {0, 65535, 65536, 70000, (1 << 20) - 2};
    UndoTestDocument document;
    document.history.setClock(clockAhead);
    for (const int64_t minutes : cases) {
        g_minutesAhead = minutes;
        document.history.beginAction("Typing");
        document.replaceRange(0, 0, "x");
        document.history.endAction(false);
    }
    const std::vector<UndoHistory::ListEntry> entries = document.history.listEntries(false);
    ASSERT_EQ(entries.size(), std::size(cases));
    const std::unique_ptr<UndoModel> model = document.history.undoModel(false);
    ASSERT_EQ(model->rowCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Newest first on the undo side.
        const int64_t minutes = cases[std::size(cases) - 1 - i];
        EXPECT_EQ(int64_t(entries[i].second), minutes) << "entry " << i;
        EXPECT_EQ(model->timeAt(static_cast<int>(i)).toMSecsSinceEpoch(), UndoHistory::baseTime() + minutes * 60000)
            << "row " << i;
    }
}

} // namespace test_UndoListTimesTest
