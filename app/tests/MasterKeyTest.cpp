#include "app/MasterKey.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sys/prctl.h>

namespace test_MasterKeyTest {

// Expected key blocks computed once with Python's hashlib.pbkdf2_hmac
// ("sha3_512", password as UTF-8, salt, 100000, 48).
TEST(MasterKey, DerivationMatchesAnIndependentPbkdf2)
{
    const QByteArray salt88 =
        "qjt73ZjsRK8fOVu9X38npc2VadeU0DJ0cyO/SxUh++dyWHWmi0QKvfBVneUBW6+HO7nAHK5j7OqTrVR6c5dBbg==";
    const struct {
        QString password;
        QByteArray salt;
        QByteArray keyHex;
    } cases[] = {
        {"pw", "salt",
         "80091c68d7a05b7a288e5e3e5c8ea7da10d8f93c5ffcd1863bcb9c921c8def13d5ecb1ee3c20e49c2894d7bdea7dbd5a"},
        // Non-ASCII password as UTF-8; the stored salt used as its Base64 text.
        {QString::fromUtf8("Pässwörd ✓"), salt88,
         "ab0f5ea5642116af2c8b4e0c689855cbf3186975b2fc23be803ac709cf61e13cb98a42265e6d0e5291095ce451e4c9ce"},
        {QString(), salt88,
         "6509a1cbb154087ce98abcf562e0271ce386e5da2fb21a94b6eec91b1401cf1a5568e546dc735d9788ff4c8de616dfb3"},
    };
    for (const auto& c : cases) {
        const QByteArray key = deriveMasterKey(c.password, c.salt);
        EXPECT_EQ(key.size(), masterKeyLength);
        EXPECT_EQ(key.toHex(), c.keyHex) << c.password.toStdString();
    }
}

// A core dump or a debugger of the user's would read the key and the secrets
// it opens out of the heap.
TEST(MasterKey, DerivingAKeyKeepsTheProcessOutOfCoreDumps)
{
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    const QByteArray key = deriveMasterKey("pw", "salt");
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    EXPECT_EQ(key.size(), masterKeyLength);
}

TEST(MasterKey, SaltIsTheBase64OfTheSha512OfTheDecimalNumber)
{
    EXPECT_EQ(masterKeySaltFromNumber(12345678901234567890ULL),
              QByteArray("qjt73ZjsRK8fOVu9X38npc2VadeU0DJ0cyO/SxUh++dyWHWmi0QKvfBVneUBW6+HO7nAHK5j7OqTrVR6c5dBbg=="));

    QSet<QByteArray> salts;
    for (int i = 0; i < 8; ++i) {
        const QByteArray salt = createMasterKeySalt();
        EXPECT_EQ(salt.size(), 88);
        EXPECT_TRUE(salt.endsWith("=="));
        salts.insert(salt);
    }
    EXPECT_EQ(salts.size(), 8);
}

} // namespace test_MasterKeyTest
