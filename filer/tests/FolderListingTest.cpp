/*
 * Checks that a folder listing answers from what it has so far and fills up in the background. The
 * tests call the same request repeatedly while the event loop runs, and watch the update signal
 * beside it. A folder that cannot be read has to end as an empty list.
 */
#include "filer/FolderListing.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace test_FolderListingTest {

TEST(FolderListing, AnswersAtOnceAndStreamsTheRest)
{
    QTemporaryDir dir;
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("f%1").arg(i)), QByteArray()));
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    FolderListing listing;
    QSignalSpy updated(&listing, &FolderListing::updated);
    QElapsedTimer timer;
    timer.start();
    // This call starts the listing; its result may be empty or partial.
    const QStringList first = listing.entries(dir.path(), QDir::Files);
    EXPECT_LT(first.size(), 3000) << "the first request does not wait for the listing";
    // The update is posted: the listing can be whole before it arrives.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return listing.entries(dir.path(), QDir::Files).size() == 3000 && updated.count() >= 1; }));
    // The subfolder is left out by the Files filter, which is why 3000 and not 3001 entries are
    // awaited.
    EXPECT_FALSE(listing.entries(dir.path(), QDir::Files).contains(QDir::toNativeSeparators(dir.filePath("sub"))));
    // A stale listing keeps answering in full while it is made again.
    TestSupport::spin(3100);
    EXPECT_EQ(listing.entries(dir.path(), QDir::Files).size(), 3000);
    EXPECT_EQ(listing.entries(dir.path(), QDir::Files).size(), 3000);
    // Lets work started by the last requests go on before the listing and then the folder are
    // destroyed.
    TestSupport::spin(100);
}

TEST(FolderListing, UnreadableFolderListsNothing)
{
    FolderListing listing;
    // The first answer is ignored, since it may come before the folder has been tried. The one
    // after the spin counts.
    listing.entries(QStringLiteral("/nonexistent-folder-of-the-test/"), QDir::Files);
    TestSupport::spin(100);
    EXPECT_TRUE(listing.entries(QStringLiteral("/nonexistent-folder-of-the-test/"), QDir::Files).isEmpty());
}

} // namespace test_FolderListingTest
