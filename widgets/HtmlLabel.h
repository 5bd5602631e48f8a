#pragma once

#include <QLabel>

#include <memory>

class FuzzyMatcher;

// A label that keeps its own copy of the text and derives what it shows at
// every paint: plain text is elided to the label's width and, with a matcher
// attached, the matched characters are highlighted. Plain text is always shown
// escaped, so outside text (file names, server texts) never becomes markup.
// The matcher is not owned: its owner outlives the label.
class HtmlLabel : public QLabel {
    Q_OBJECT

public:
    explicit HtmlLabel(QWidget* parent = nullptr);
    ~HtmlLabel() override;

    void setText(const QString& text);
    QString storedText() const { return text_; }
    void setTextFormat(Qt::TextFormat format);
    Qt::TextFormat storedTextFormat() const { return format_; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    void setMatcher(FuzzyMatcher* matcher);
    FuzzyMatcher* matcher() const { return matcher_; }

    // Recomputes what QLabel shows from the stored text, width and matcher.
    void updateText();

    // As wide as the whole text, not the elided one shown: a label sized to
    // what it shows would keep a text elided that has since grown.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the label showed last and what it was worked out from.
    struct Shown;

    QString text_;
    std::unique_ptr<Shown> shown_;
    Qt::TextFormat format_ = Qt::AutoText;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
    FuzzyMatcher* matcher_ = nullptr;
};
