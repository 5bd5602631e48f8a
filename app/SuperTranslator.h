#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QTranslator>

// The application's one translator. It translates by the English text alone,
// from the locale file of the language in "application.language", and keeps a
// trailing ":" or "..." out of the lookup so "Name:" and "Name" share an entry.
class SuperTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit SuperTranslator(QObject* parent = nullptr);

    bool load(const QString& path);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return translations_.isEmpty(); }

    Qt::LayoutDirection layoutDirection() const;

    // Language name → code, ordered by name; "English" is always there.
    static QMap<QString, QString> availableLanguages();
    // The code of the best locale file for the system locale, "en" without one.
    static QString systemLanguage();
    // The same for a locale name such as "de_AT": "de-AT", then "de", then "en".
    static QString languageForLocale(const QString& localeName);
    static QString localeFilePath(const QString& code);

private:
    Qt::LayoutDirection direction_ = Qt::LayoutDirectionAuto;
    QHash<QString, QString> translations_;
};
