#pragma once

#include <QDir>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

class AddressNameKeys;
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

    // Paths with native separators, in name order (ignoring case, then as
    // written) once the listing is whole, so that suggestions of equal score
    // come in the same order whatever order the file system keeps; in the
    // order listed while a big folder is still being listed. With `names`, the
    // entries' names in the same order: each path is one folder part, the
    // same for all, followed by its name. With `keys`, once the listing is
    // whole, its names grouped for the folder's own path typed as the
    // pattern (what the first key typed into it asks), made on the listing
    // thread; null before. With `folders`, whether each entry is a folder,
    // in the same order.
    QStringList entries(const QString& folder, QDir::Filters filter, QStringList* names = nullptr,
                        std::shared_ptr<const AddressNameKeys>* keys = nullptr, QVector<bool>* folders = nullptr);
    // Lists at once on the calling thread (for callers without a listing), in
    // name order as above.
    static QStringList listNow(const QString& folder, QDir::Filters filter, QStringList* names = nullptr);

signals:
    void updated();

private:
    struct Job;
    void poll();

    QHash<QString, std::shared_ptr<Job>> jobs_;
    QTimer* pollTimer_ = nullptr;
};
