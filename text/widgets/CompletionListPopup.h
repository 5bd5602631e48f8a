#pragma once

#include "text/editor/CompletionPopup.h"

#include <QPointer>

class CompletionList;
class EditorWidget;

// The editor core's handle on the completion list widget. The core owns this
// handle; the widget is a child of the editor widget and may go first with
// it, so every call checks that it is still there. Geometry arrives in the
// editor's client coordinates and is mapped to the screen here.
class CompletionListPopup final : public CompletionPopup {
public:
    explicit CompletionListPopup(EditorWidget* editor);
    ~CompletionListPopup() override;

    CompletionList* list() const { return list_; }

    void setItems(std::shared_ptr<CompletionItemList> items) override;
    void selectBest() override;
    int currentRow() const override;
    QString currentText() const override;
    int maxRows() const override;
    void setMaxRows(int rows) override;
    void setFont(const QFont& font) override;
    Rectangle naturalRectangle(double x, double y) const override;
    double textInset() const override;
    void setGeometry(const Rectangle& rectangle) override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    void sendKey(int key) override;

private:
    QPointer<EditorWidget> editor_;
    QPointer<CompletionList> list_;
};
