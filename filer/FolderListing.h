#pragma once

#include <QDir>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

class QTimer;

// Single-level folder listings for suggestions, made on a thread of their
// own so that a hung mount or a folder of a hundred thousand entries never
// stalls typing. A request returns what has been listed so far and starts a
// listing when there is none; `updated` reports that more arrived. Listings
// are kept for a few seconds and then made afresh on the next request.
// GUI thread only (the listing threads touch only their own job).
class FolderListing : public QObject {
    Q_OBJECT

public:
    explicit FolderListing(QObject* parent = nullptr);
    ~FolderListing() override;

    // Paths with native separators, in listing order.
    QStringList entries(const QString& folder, QDir::Filters filter);
    // Lists at once on the calling thread (for callers without a listing).
    static QStringList listNow(const QString& folder, QDir::Filters filter);

signals:
    void updated();

private:
    struct Job;
    void poll();

    QHash<QString, std::shared_ptr<Job>> jobs_;
    QTimer* pollTimer_ = nullptr;
};
