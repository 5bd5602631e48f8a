#pragma once

#include <QToolButton>

#include <vector>

class QStyleOptionToolButton;

// One crumb of a bread-crumb line. It is never shown: the line paints it
// from its style option, so that crumbs follow the style and the theme's
// style sheet through their "type", "partial" and "important" properties.
// Created and owned by BreadEdit. GUI thread only.
class BreadButton : public QToolButton {
    Q_OBJECT

public:
    explicit BreadButton(QWidget* parent);

    QString segmentText() const { return segmentText_; }
    void setSegmentText(const QString& text);
    // The crumb as shown: the segment with what would hide what it holds
    // named (visibleText), a host's or a peer's file name as it is.
    QString shownText() const { return shownText_; }
    int fullLength() const { return int(shownText_.size()); }
    // The address up to this crumb is the text's first segmentEnd characters.
    int segmentEnd() const { return segmentEnd_; }
    void setSegmentEnd(int end) { segmentEnd_ = end; }
    // 0 to 2 for text crumbs (the order of shortening), 3 never shortened.
    int priority() const { return priority_; }
    void setPriority(int priority) { priority_ = priority; }

    int shownLength() const { return shownLength_; }
    // Shows the first n characters of the shown text and re-measures the
    // button.
    void applyShownLength(int n);
    // Drops one character from the count to show (at least two remain) and
    // returns the pixels that saves; applyShownLength shows it.
    int shrinkByOne();
    // The button width at n characters; 0 below two.
    int widthAt(int n) const;
    void computeWidths();

    void fillStyleOption(QStyleOptionToolButton* option) const;

private:
    QString segmentText_;
    QString shownText_;
    int segmentEnd_ = 0;
    int shownLength_ = 0;
    // Entry n - 2 holds the width at n characters.
    std::vector<int> widths_;
    int priority_ = 3;
};
