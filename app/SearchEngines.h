#pragma once

#include <QStringList>
#include <QUrl>
#include <QVariant>

// The web searches of "application.searchEngines": a list of objects, each with
// the menu "text" and a "url" whose "{q}" stands for the query.
class SearchEngines {
public:
    // Each engine as compact JSON text; an element that is not an object gives "{}".
    static QStringList list(const QVariant& engines);
    // The address to open for the query with the engine whose "text" is exactly
    // the given one: the query is percent-encoded in place of every "{q}". An
    // empty URL when there is no such engine or the address is not http or https,
    // so that a setting can never make a search start a local program.
    static QUrl searchUrl(const QVariant& engines, const QString& engine, const QString& query);
};
