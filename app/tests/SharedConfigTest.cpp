/*
 * Checks a store of named values that tells its attached handlers about changes. A recording
 * handler keeps each notification's name, old and new value, and can run a callback in the middle
 * of one, which lets a test alter the handler list while it is being walked.
 */
#include "app/SharedConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_SharedConfigTest {

namespace {

struct Change {
    std::string name;
    QVariant oldValue;
    QVariant newValue;
};

class RecordingHandler : public SharedConfigHandler {
public:
    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override
    {
        changes.push_back({name, oldValue, newValue});
        if (onChange)
            onChange();
    }
    std::vector<Change> changes;
    std::function<void()> onChange;
};

} // namespace

TEST(SharedConfig, StoresRemovesAndNotifiesOnlyOnChange)
{
    RecordingHandler handler;
    SharedConfig config(&handler);

    EXPECT_EQ(config.value("Url", "none"), QVariant("none"));
    // An invalid QVariant removes the name; removing one that is not there is no change.
    config.setValue("Url", QVariant());
    EXPECT_TRUE(handler.changes.empty());

    config.setValue("Url", "ssh://host");
    config.setValue("Url", "ssh://host");
    ASSERT_EQ(handler.changes.size(), 1u);
    EXPECT_FALSE(handler.changes[0].oldValue.isValid());

    config.setValue("Url", QVariant());
    ASSERT_EQ(handler.changes.size(), 2u);
    EXPECT_EQ(handler.changes[1].oldValue, QVariant("ssh://host"));
    EXPECT_FALSE(handler.changes[1].newValue.isValid());
    EXPECT_EQ(config.value("Url", 1), QVariant(1));

    // With false as the third argument the value is stored but no handler is told.
    config.setValue("State", "Normal", false);
    EXPECT_EQ(handler.changes.size(), 2u);
    EXPECT_EQ(config.value("State"), QVariant("Normal"));
}

TEST(SharedConfig, HandlersAreToldInAttachOrderOverASnapshot)
{
    RecordingHandler first, second;
    SharedConfig config(&first);
    config.addHandler(&second);
    // Attaching a handler again moves it to the end instead of listing it twice, and null is
    // ignored.
    config.addHandler(&first);
    config.addHandler(nullptr);
    ASSERT_EQ(config.handlers(), (QList<SharedConfigHandler*>{&second, &first}));

    std::vector<SharedConfigHandler*> order;
    second.onChange = [&] {
        order.push_back(&second);
        // The handler detaches itself while being told; the first must still get its turn.
        config.removeHandler(&second);
    };
    first.onChange = [&] { order.push_back(&first); };
    config.setValue("Loaded", true);
    EXPECT_EQ(order, (std::vector<SharedConfigHandler*>{&second, &first}));
    EXPECT_EQ(config.handlers(), (QList<SharedConfigHandler*>{&first}));
}

} // namespace test_SharedConfigTest
