#pragma once

#include <QListWidget>

#include <memory>

class FilterEdit;
class FuzzyMatcher;

// The item list for short lists whose rows may carry widgets. Bound to a
// filter box it hides the rows whose text lacks the filter as an in-order
// subsequence and makes the best fuzzy match current; row widths follow the
// list's width; a list of checkable rows can toggle all selected rows with
// the space bar.
class ListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit ListWidget(bool spaceTogglesChecks = false, QWidget* parent = nullptr);
    ~ListWidget() override;

    void setFilterEdit(FilterEdit* filterEdit);
    FilterEdit* filterEdit() const { return filterEdit_; }
    void applyFilter(const QString& text);
    int availableRowWidth() const;

    // The text that filtering uses for a row.
    virtual QString itemText(QListWidgetItem* item) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FilterPattern {
        QString text;
        int length = 0;
    };

    bool spaceTogglesChecks_;
    FilterEdit* filterEdit_ = nullptr;
    std::unique_ptr<FilterPattern> filterPattern_;
    std::unique_ptr<FuzzyMatcher> matcher_;
};
