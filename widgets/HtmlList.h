#pragma once

#include <QListView>

// A list of rich-text rows that sizes itself to its content: as wide as its
// widest row and as high as up to eight rows. It takes only models of the
// text views' HtmlListModel kind; any other model is ignored.
class HtmlList : public QListView {
    Q_OBJECT

public:
    explicit HtmlList(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    int sizeHintForColumn(int column) const override;
    QSize sizeHint() const override;
    void hideFocus();
};
