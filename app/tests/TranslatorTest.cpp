/*
 * Checks how locale files turn into translations, a layout direction and a list of languages. Each
 * test puts its files into a TestProfile first, since the translator looks them up there by
 * language code.
 */
#include "app/CGlobalConfig.h"
#include "app/SuperTranslator.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

namespace test_TranslatorTest {

namespace {

// "ht" is preferred and "mt" fills in when it is empty. With both empty, as for "Close", the
// source text stays.
const QByteArray frenchLocale = R"({
    "language": "Français",
    "layoutDirection": "RightToLeft",
    "translations": [
        { "en": "Name", "ht": "Nom" },
        { "en": "Open", "ht": "", "mt": "Ouvrir" },
        { "en": "Close", "ht": "", "mt": "" },
        { "en": "", "ht": "Vide" },
        "not an entry"
    ]
})";

} // namespace

TEST(Translator, TranslatesByTheEnglishTextKeepingItsSuffix)
{
    TestProfile profile;
    profile.writeShipped("global/locales/fr.locale", frenchLocale);
    SuperTranslator translator;
    ASSERT_TRUE(translator.load(SuperTranslator::localeFilePath("fr")));

    struct Case {
        const char* source;
        const char* translated;
    };
    // A trailing ":" or "..." is set aside for the lookup and put back afterwards. For ":" alone
    // nothing is left to look up, and the entry with an empty "en" must not turn it into "Vide:".
    const Case cases[] = {
        {"Name", "Nom"}, {"Name:", "Nom:"}, {"Name...", "Nom..."}, {"Open", "Ouvrir"},
        {"Close", "Close"}, {"Unknown text", "Unknown text"}, {":", ":"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translator.translate("Any", c.source), QString::fromUtf8(c.translated)) << c.source;
    EXPECT_EQ(translator.layoutDirection(), Qt::RightToLeft);
}

TEST(Translator, DirectionNeedsTranslations)
{
    TestProfile profile;
    profile.writeShipped("global/locales/xx.locale", R"({ "layoutDirection": "RightToLeft", "translations": [] })");
    SuperTranslator translator;
    // With no translations the load fails, and the direction in the file isn't applied.
    EXPECT_FALSE(translator.load(SuperTranslator::localeFilePath("xx")));
    EXPECT_NE(translator.layoutDirection(), Qt::RightToLeft);
}

TEST(Translator, AutoFollowsTheSystemLocaleAndRemembersIt)
{
    TestProfile profile;
    profile.writeShipped("global/locales/de.locale", R"({ "language": "Deutsch", "translations": [] })");
    // "de_AT" finds de.locale by its language part. "zh_CN" has no file here and falls back to
    // English.
    EXPECT_EQ(SuperTranslator::languageForLocale("de_AT"), QString("de"));
    EXPECT_EQ(SuperTranslator::languageForLocale("zh_CN"), QString("en"));

    profile.writeUser("user.config", R"({ "application.language": "auto" })");
    profile.reload();
    // Constructing the translator is what replaces "auto" in the configuration, so it has to
    // follow the reload.
    SuperTranslator translator;
    EXPECT_NE(globalConfig()->value("application.language").toString(), QString("auto"));
}

TEST(Translator, ListsAvailableLanguages)
{
    TestProfile profile;
    profile.writeShipped("global/locales/fr.locale", frenchLocale);
    profile.writeShipped("global/locales/en-GB.locale", R"({ "language": "English", "translations": [] })");
    profile.writeShipped("global/locales/broken.locale", "{");
    const QMap<QString, QString> languages = SuperTranslator::availableLanguages();
    EXPECT_EQ(languages.value(QString::fromUtf8("Français")), QString("fr"));
    // The code for en-GB.locale is cut to "en". The broken file is left out, so two languages
    // remain.
    EXPECT_EQ(languages.value("English"), QString("en"));
    EXPECT_EQ(languages.size(), 2);
}

} // namespace test_TranslatorTest
