/*
 * Feeds marked pieces of search output to a result view and compares its whole text. The fixture
 * gives the view its name and loads it before any piece arrives; prepareNewRun() then has to come
 * between two runs, as it moves the place where pieces are added to the top.
 */
#include "editor/grep/GrepView.h"
#include "text/storage/GrepSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_GrepViewTest {

// The markers are taken out as the piece is built, so they never show up in the text compared.
QSharedPointer<GrepSnapshot> piece(const QByteArray& marked)
{
    QSharedPointer<GrepSnapshot> snapshot(new GrepSnapshot);
    snapshot->appendMarked(marked);
    return snapshot;
}

class GrepViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        view_ = std::make_unique<GrepView>();
        view_->prepareUrl(QStringLiteral("::Find Result"));
        view_->loadUrlIfPending();
    }

    // An end of -1 reads up to the end of the text.
    QString text() const { return view_->subString(0, -1); }

    std::unique_ptr<GrepView> view_;
};

// A second run: its pieces go on top, between its header and the blank line
// above the first run.
TEST_F(GrepViewFixture, TheNewestRunStandsOnTopOfTheFoldedOlderOnes)
{
    // The first run ends without a line end, yet the second must still be set off by a blank line.
    view_->appendSnapshot(piece("[Find a in \"x\"]\n"));
    view_->appendSnapshot(piece("/x/1.txt\n  1: a\n[Elapsed: 1ms]"));
    view_->prepareNewRun();
    view_->appendSnapshot(piece("[Find b in \"x\"]\n"));
    view_->appendSnapshot(piece("/x/2.txt\n  2: \x1B\x08" "1b\x1B\x08" "1\n"));
    view_->appendSnapshot(piece("[Elapsed: 2ms]"));
    EXPECT_EQ(text(), QStringLiteral("[Find b in \"x\"]\n/x/2.txt\n  2: b\n[Elapsed: 2ms]\n\n"
                                     "[Find a in \"x\"]\n/x/1.txt\n  1: a\n[Elapsed: 1ms]"));
    // Read-only concerns editing by the user: the pieces above were still added.
    EXPECT_TRUE(view_->isReadOnly());
}

TEST_F(GrepViewFixture, AKitViewThatNeverAsksAndLoadsNothing)
{
    EXPECT_EQ(view_->path(), QStringLiteral("::Find Result"));
    EXPECT_EQ(view_->url(), QStringLiteral("::Find Result"));
    EXPECT_EQ(view_->title(), QStringLiteral("::Find Result"));
    EXPECT_TRUE(view_->confirmClose());
    // The path is absolute and unrelated to the view's name, and load() still has to refuse it.
    EXPECT_FALSE(view_->load(QStringLiteral("/etc/hostname")));
    EXPECT_TRUE(view_->isResultView());
    // Outside a window a double click on a hit does nothing.
    view_->appendSnapshot(piece("/x/1.txt\n  1: a\n"));
    view_->openHit(1);
    EXPECT_EQ(text(), QStringLiteral("/x/1.txt\n  1: a\n"));
}

} // namespace test_GrepViewTest
