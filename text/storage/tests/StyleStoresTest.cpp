/*
 * Tests the stores that keep style values and the ids that stand for them: AdaptiveRunStyles
 * changing its state as larger values arrive, StyleLayerVector keeping its layers at one length,
 * and the bimaps numbering values in order of first request. Each test drives one type through its
 * public calls, and only the bimap test uses threads.
 */
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/Bimap.h"
#include "text/storage/StyleLayerVector.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_StyleStoresTest {

TEST(AdaptiveRunStyles, WidensOnDemandAndKeepsEarlierRuns)
{
    // 200 fits in 8 bits, 300 needs more than 8 and 70000 more than 16, so each row reaches a
    // different state.
    const struct {
        uint32_t value;
        AdaptiveRunStyles::State plain, skip;
    } cases[] = {
        {200, AdaptiveRunStyles::Narrow, AdaptiveRunStyles::SkipNarrow},
        {300, AdaptiveRunStyles::Medium, AdaptiveRunStyles::SkipMedium},
        {70000, AdaptiveRunStyles::Wide, AdaptiveRunStyles::SkipWide},
    };
    for (const auto& c : cases) {
        for (bool skip : {false, true}) {
            AdaptiveRunStyles store(100, skip);
            store.fillRange(0, 7, 10);
            store.fillRange(50, c.value, 10);
            EXPECT_EQ(store.state(), skip ? c.skip : c.plain) << c.value;
            EXPECT_EQ(store.valueAt(5), 7u);
            EXPECT_EQ(store.valueAt(55), c.value);
            store.fillRange(20, 5, 5);
            EXPECT_EQ(store.state(), skip ? c.skip : c.plain); // never narrows
            // The runs start at 0, 10, 20, 25, 50 and 60, with the gaps between the fills at value
            // 0.
            EXPECT_EQ(store.runCount(), 6);
        }
    }
    AdaptiveRunStyles store(30, false);
    store.fillRange(10, 1, 10);
    store.fillRange(20, 2, 10);
    store.setRunValue(1, 300); // widening in the middle of the runs
    EXPECT_EQ(store.valueAt(15), 300u);
    // The middle run now equals the run from 20, leaving 0 to 10 and 10 to 30; setting it to 0
    // below joins those as well.
    store.setRunValue(1, 2);
    EXPECT_EQ(store.runCount(), 2);
    store.setRunValue(1, 0);
    EXPECT_EQ(store.runCount(), 1);
}

TEST(StyleLayerVector, DropsOnlyEmptyLayers)
{
    StyleLayerVector layers;
    layers.setLength(50);
    AdaptiveRunStyles* seven = layers.addLayer();
    seven->fillRange(0, 7, 50);
    layers.addLayer();
    EXPECT_EQ(layers.count(), 2);
    layers.removeEmptyLayers();
    ASSERT_EQ(layers.count(), 1);
    // The same pointer must still be the layer after the removal, since it is used again below.
    EXPECT_EQ(layers.layer(0), seven);
    layers.applyLengthChange(10, 5);
    EXPECT_EQ(layers.length(), 55);
    EXPECT_EQ(seven->length(), 55);
}

TEST(Bimap, DenseIdsFromAnyThread)
{
    ByteArrayBimap names;
    EXPECT_EQ(names.idOf("a"), 0u);
    EXPECT_EQ(names.idOf("b"), 1u);
    EXPECT_EQ(names.idOf("a"), 0u);
    EXPECT_EQ(names.count(), 2u);
    EXPECT_EQ(names.valueOf(1), QByteArray("b"));
    EXPECT_EQ(names.valueOf(9), QByteArray());

    Uint32Bimap kinds;
    // Each thread writes to its own vector. Which ids the values get depends on timing, but both
    // threads must see the same ones, and 2000 requests for 1000 distinct values must leave a
    // count of 1000.
    std::vector<uint32_t> first(1000), second(1000);
    std::thread a([&] { for (uint32_t i = 0; i < 1000; ++i) first[i] = kinds.idOf(i * 7); });
    std::thread b([&] { for (uint32_t i = 0; i < 1000; ++i) second[i] = kinds.idOf(i * 7); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(kinds.count(), 1000u);
}

} // namespace test_StyleStoresTest
