#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

#include <vector>

class FolderListing;
class QTimer;

// The path box's completions: the entries of the folder that the typed
// path names (up to its last "/"), listed on a thread of their own so that
// typing the path of a folder of a hundred thousand entries or of a hung
// mount never loads the GUI thread. Rows come in the folder menus' order
// (folders first, then by name, case ignored), show the entry's name and
// complete to its whole path (the edit role). GUI thread only.
class PathCompletionModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PathCompletionModel(QObject* parent = nullptr);

    // Lists the folder of the typed text when it names another one than
    // before; the rows follow as the listing arrives.
    void setTypedPath(const QString& text);
    const QString& folder() const { return folder_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        bool folder;
        QString key; // the name case-folded, what the rows are ordered by
        QString path;
    };
    void takeListing();
    static std::vector<Row> sortedRows(const QStringList& paths, const QVector<bool>& folders, int from);
    static bool rowBefore(const Row& left, const Row& right);

    FolderListing* listing_ = nullptr;
    QTimer* refresh_ = nullptr;
    QString folder_;
    QStringList taken_; // the listing as it came, for telling what is new
    std::vector<Row> rows_;
};
