#pragma once

#include "widgets/HtmlList.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>

class CompletionListModel;
struct CompletionItem;
struct CompletionItemList;

// The pop-up of completion candidates under the caret. It never takes the
// keyboard focus or activates its window: the user keeps typing in the text
// while the editor core feeds it items and forwards the navigation keys. A
// double click commits through the callback the editor core gives. Owns its
// CompletionListModel. GUI thread only.
class CompletionList : public HtmlList {
    Q_OBJECT

public:
    using Commit = std::function<void()>;
    static constexpr int kDefaultMaxRows = 7;
    static constexpr int kMinimumMaxRows = 4;

    explicit CompletionList(QWidget* parent, Commit commit = Commit());

    CompletionListModel* completionModel() const { return model_; }
    void setItems(std::shared_ptr<CompletionItemList> items);
    void clear();
    // Makes the best-scored item current: at the top of the visible rows, or
    // centred when one of the three rows above it scores over 80 % of it.
    void selectBest();
    // The item of that row, or of the current row for an invalid index.
    const CompletionItem* itemAt(const QModelIndex& index) const;
    int64_t listPosition() const;
    int32_t wordLength() const;
    int maxRows() const { return maxRows_; }
    void setMaxRows(int count);
    // The size the list wants for a caret line whose top is at caretTop
    // (global) on that screen, as (0, 0, width, height).
    QRectF listRectangle(const QRect& screen, int caretTop, int lineHeight) const;
    // The same on the screen that shows the list.
    QRectF listRectangle(int caretTop, int lineHeight) const;
    // From the list's left edge to the start of an item's text.
    int textInset() const;
    void setFont(const QFont& font);
    void sendKey(int key);
    bool wheelIfUnderMouse(QWheelEvent* event);

protected:
    QStyleOptionViewItem viewOptions() const override;

private:
    CompletionListModel* model_ = nullptr;
    Commit commit_;
    int maxRows_ = kDefaultMaxRows;
};
