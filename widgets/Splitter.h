#pragma once

#include <QSplitter>

// A splitter whose panes collapse and come back: a double-click on a handle
// toggles the pane beside it, away from the main pane, and a collapsed pane
// returns at the share of the total size it had when it was collapsed (kept
// in its handle's "ratio" property).
class Splitter : public QSplitter {
    Q_OBJECT

public:
    Splitter();

    void showIndex(int index);
    void hideIndex(int index);
    bool isIndexVisible(int index) const;
    void setIndexVisible(int index, bool visible);
    // The pane that never collapses (the centre of a dock area).
    void setMainIndex(int index) { mainIndex_ = index; }
    int mainIndex() const { return mainIndex_; }

signals:
    void showIndexRequested(int index);
    void hideIndexRequested(int index);

protected:
    QSplitterHandle* createHandle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int mainIndex_ = 0;
};
