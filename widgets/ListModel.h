#pragma once

#include <deque>
#include <map>
#include <memory>

#include <QAbstractListModel>

// The flat model behind the pick lists: each row is a map from item-data role
// to value, so a row carries its text, icon name, score, weight and any roles
// of a subclass without a fixed column layout. Owners fill a whole Items store,
// sort it and hand it over in one reset. The fuzzy proxy may write a score
// into every row on every keystroke, so setData stays silent (no dataChanged).
class ListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        TipRole = Qt::UserRole + 2,
        CategoryRole = Qt::UserRole + 3,
        ScoreRole = Qt::UserRole + 4,
        WeightRole = Qt::UserRole + 5,
        ArrowRole = Qt::UserRole + 6,
    };

    using Row = std::map<int32_t, QVariant>;

    // The row store, in display order; it owns its rows.
    class Items {
    public:
        Items();
        ~Items();
        Items(const Items&) = delete;
        Items& operator=(const Items&) = delete;

        // Takes ownership of the row.
        void append(Row* row);
        // A number that no other store and no other state of this one has:
        // append, setData and sort give a new one. What callers change in a
        // row through at() is not seen.
        uint64_t revision() const { return revision_; }
        int64_t size() const { return static_cast<int64_t>(rows_.size()); }
        Row* at(int64_t position) const;

        QVariant data(const QModelIndex& index, int role) const;
        // The role's value at the position as stored; invalid when either
        // is missing. Reads nothing but the store, so threads may call it
        // while nothing writes.
        QVariant value(int64_t position, int role) const;
        bool setData(const QModelIndex& index, const QVariant& value, int role);
        // Stable: rows that compare equal keep their order. ScoreRole sorts
        // descending, every other role by text ascending without case.
        void sort(int role);

    private:
        bool holds(const QModelIndex& index) const;
        void touch();

        std::deque<Row*> rows_;
        uint64_t revision_ = 0;
    };

    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Takes ownership; a null store changes nothing.
    void setItems(Items* items);
    Items* itemStore() const { return items_.get(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Whether readRowKeys gives what data() gives for textRole and WeightRole.
    // A subclass may answer data() otherwise than its store holds: only the
    // plain model and subclasses that say so here do.
    virtual bool hasRowKeys(int textRole) const;
    // The texts under textRole and the ranking weights of the rows from begin
    // to end - 1, in one call instead of two data() calls a row: what a filter
    // reads of every row on every key. Reads the store alone, so several
    // threads may call it at once while nothing writes the store.
    virtual void readRowKeys(int textRole, int64_t begin, int64_t end, QString* texts, double* weights) const;

    // Display hints that travel with the model to the list that shows it.
    bool showArrow = false;
    bool showCategory = false;
    bool showIcon = false;
    bool showSubtitle = false;
    bool showTip = false;
    int subtitlePosition = 1;
    QString placeholderText;

private:
    std::unique_ptr<Items> items_;
};
