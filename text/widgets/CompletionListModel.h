#pragma once

#include "text/widgets/HtmlListModel.h"
#include "widgets/FuzzyMatcher.h"

#include <memory>

class QFontMetrics;
struct CompletionItem;
struct CompletionItemList;

// The rows of the completion list: each item's label with the characters
// that match the typed word in bold, its detail and its kind's icon. Long
// texts are shortened against the width of the screen that shows the list
// (the label in the middle, the detail at the end). The model shares the
// item list it is given until it gets another one or none. GUI thread only.
class CompletionListModel : public HtmlListModel {
    Q_OBJECT

public:
    static constexpr const char* kSnippetIcon = "tovik::snippet";

    explicit CompletionListModel(QObject* parent = nullptr);
    ~CompletionListModel() override;

    // Null empties the model.
    void setItems(std::shared_ptr<CompletionItemList> items);
    const CompletionItemList* items() const { return items_.get(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString itemText(const QModelIndex& index) const override;
    QString itemDetail(const QModelIndex& index) const override;

    // Null outside 0..count-1.
    const CompletionItem* itemAt(int row) const;
    // The first item with the strictly greatest score (none when all score 0).
    QModelIndex bestRow() const;
    // The best score among the up to three rows above a row, over the row's own.
    float neighbourRatio(int row) const;
    // The font or the screen changed: elision measures again.
    void resetMetrics();

private:
    QString elide(const QString& text, Qt::TextElideMode mode, double factor) const;

    std::shared_ptr<CompletionItemList> items_;
    int itemCount_ = 0;
    mutable FuzzyMatcher matcher_{FuzzyMatcher::FuzzyAnchored};
    mutable int screenWidth_ = 0;
    mutable std::unique_ptr<QFontMetrics> metrics_;
};
