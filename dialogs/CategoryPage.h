#pragma once

#include <QPointer>
#include <QWidget>

// The page of one category in the settings and session dialogs. A dialog
// recognises its pages by a dynamic cast; the page names the control that
// takes the focus when the dialog opens on it.
class CategoryPage : public QWidget {
public:
    explicit CategoryPage(QWidget* parent);
    ~CategoryPage() override;

    QWidget* initialFocusWidget() const { return initialFocusWidget_; }
    void setInitialFocusWidget(QWidget* widget) { initialFocusWidget_ = widget; }

private:
    QPointer<QWidget> initialFocusWidget_;
};
