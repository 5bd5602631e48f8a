/*
 * Turns the configured list of web searches into JSON texts, and one of its entries plus a query
 * into an address; the list comes in with each call and no state is kept.
 */
#include "app/SearchEngines.h"

#include <QJsonDocument>
#include <QJsonObject>

QStringList SearchEngines::list(const QVariant& engines)
{
    QStringList result;
    for (const QVariant& engine : engines.toList()) {
        const QString text = QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(engine.toMap())).toJson(QJsonDocument::Compact));
        if (!text.isEmpty())
            result.append(text);
    }
    return result;
}

QUrl SearchEngines::searchUrl(const QVariant& engines, const QString& engine, const QString& query)
{
    for (const QVariant& element : engines.toList()) {
        const QVariantMap map = element.toMap();
        // The first entry with this text decides: a later duplicate is not tried, even when the
        // first one's address is refused.
        if (map.value("text").toString() != engine)
            continue;
        QString address = map.value("url").toString();
        // Encoding comes first, so "a&b" enters the address as "a%26b", not as a second parameter.
        address.replace(QLatin1String("{q}"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
        const QUrl url(address, QUrl::TolerantMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return QUrl();
        return url;
    }
    return QUrl();
}
