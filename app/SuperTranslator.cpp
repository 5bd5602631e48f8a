/*
 * Translates interface text through one table from English wording to translated wording, filled
 * from a JSON locale file. The constructor reads the language setting, settles "auto" on a code
 * whose locale file exists, or "en", and passes the path to load(), which fills the table and the
 * layout direction. translate() and layoutDirection() then only read these two, falling back to
 * the English text and the application's direction. The static functions need no translator
 * object.
 */
#include "app/SuperTranslator.h"

#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/SuperApplication.h"

#include <json/value.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

namespace {

// A missing member and one that is not a string both come back empty, so callers test for empty
// alone. They check isObject() first, because find() accepts no other kind of filled value.
QString stringMember(const Json::Value& object, const char* name)
{
    const Json::Value* member = object.find(name, name + std::strlen(name));
    return (member && member->isString()) ? QString::fromStdString(member->asString()) : QString();
}

} // namespace

SuperTranslator::SuperTranslator(QObject* parent)
    : QTranslator(parent)
{
    CGlobalConfig* config = globalConfig();
    QString language = config ? config->value("application.language").toString() : QString();
    if (language == QLatin1String("auto")) {
        language = systemLanguage();
        // Later starts use the language found directly.
        if (!language.isEmpty() && superApp())
            superApp()->setOption("application.language", language, false);
    }
    if (!language.isEmpty())
        load(localeFilePath(language));
}

bool SuperTranslator::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return false;
    // The const operator[] yields a null value for a missing key, where the non-const one would
    // insert it.
    const Json::Value& entries = static_cast<const Json::Value&>(root)["translations"];
    if (entries.isArray()) {
        for (const Json::Value& entry : entries) {
            if (!entry.isObject())
                continue;
            const QString english = stringMember(entry, "en");
            // "ht" wins and "mt" fills in when it is empty. An entry without either stays out of
            // the table, so its text remains English; a repeated English text keeps the last
            // translation.
            QString translated = stringMember(entry, "ht");
            if (translated.isEmpty())
                translated = stringMember(entry, "mt");
            if (!english.isEmpty() && !translated.isEmpty())
                translations_.insert(english, translated);
        }
    }
    if (!translations_.isEmpty()) {
        const QString direction = stringMember(root, "layoutDirection");
        if (direction == QLatin1String("LeftToRight"))
            direction_ = Qt::LeftToRight;
        else if (direction == QLatin1String("RightToLeft"))
            direction_ = Qt::RightToLeft;
    }
    return !translations_.isEmpty();
}

QString SuperTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    QString result = QString::fromUtf8(sourceText);
    if (translations_.isEmpty())
        return result;
    // "Open..." is looked up as "Open" and gets its dots back afterwards. Only one ending is taken
    // off, and a bare ":" leaves nothing to look up and returns unchanged.
    QString suffix;
    if (result.endsWith(':'))
        suffix = QStringLiteral(":");
    else if (result.endsWith(QLatin1String("...")))
        suffix = QStringLiteral("...");
    result.chop(suffix.size());
    if (!result.isEmpty()) {
        const QString translated = translations_.value(result);
        if (!translated.isEmpty())
            result = translated;
    }
    return result + suffix;
}

Qt::LayoutDirection SuperTranslator::layoutDirection() const
{
    if (!translations_.isEmpty() && direction_ != Qt::LayoutDirectionAuto)
        return direction_;
    return QGuiApplication::layoutDirection();
}

QString SuperTranslator::localeFilePath(const QString& code)
{
    return AppPaths::applicationFolder() + "/global/" + "locales/" + code + ".locale";
}

QString SuperTranslator::systemLanguage()
{
    return languageForLocale(QLocale::system().name());
}

QString SuperTranslator::languageForLocale(const QString& localeName)
{
    // The name is cut at its first dash, so at most two files are tried. "en" is the answer even
    // without a file, since the source texts are English already.
    QString name = QString(localeName).replace('_', '-');
    while (!name.isEmpty()) {
        if (QFileInfo::exists(localeFilePath(name)))
            return name;
        const int dash = name.indexOf('-');
        name = dash > 0 ? name.left(dash) : QString();
    }
    return QStringLiteral("en");
}

QMap<QString, QString> SuperTranslator::availableLanguages()
{
    QMap<QString, QString> languages;
    const QDir folder(AppPaths::applicationFolder() + "/global/locales");
    const QFileInfoList files = folder.entryInfoList({"*.locale"}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QString code = file.baseName();
        Json::Value root;
        const QString name = (readJsonFile(file.filePath(), root) && root.isObject())
                                     ? stringMember(root, "language")
                                     : QString();
        if (!code.isEmpty() && !name.isEmpty())
            languages.insert(name, code);
    }
    // Inserted last, so it replaces the code of a file that also calls itself "English".
    languages.insert(QStringLiteral("English"), QStringLiteral("en"));
    return languages;
}
