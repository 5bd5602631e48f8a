#pragma once

#include <QWidgetAction>

class FilterEdit;
class QLabel;

// The filter row on top of the tab list menu: a FilterEdit with a count label
// on its right. The container is built as the settings dialogs' widget
// actions build theirs: a row with no margins and no spacing.
class FilterEditAction : public QWidgetAction {
public:
    explicit FilterEditAction(QObject* parent);
    ~FilterEditAction() override;

    QLabel* countLabel() const { return countLabel_; }
    FilterEdit* filterEdit() const { return filterEdit_; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QLabel* countLabel_ = nullptr;
    FilterEdit* filterEdit_ = nullptr;
    bool adopted_ = false;
};
