#include "widgets/HtmlLabel.h"

#include "widgets/FuzzyMatcher.h"

#include <QTextDocument>

HtmlLabel::HtmlLabel(QWidget* parent)
    : QLabel(parent)
{
}

// Both setters go through updateText: after a highlight QLabel is left in
// rich text, and handing it a new plain text as it stands would have it parse
// that text as markup.
void HtmlLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateText();
}

void HtmlLabel::setTextFormat(Qt::TextFormat format)
{
    if (format == format_)
        return;
    format_ = format;
    updateText();
}

void HtmlLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == elideMode_)
        return;
    elideMode_ = mode;
    update();
}

void HtmlLabel::setMatcher(FuzzyMatcher* matcher)
{
    if (matcher == matcher_)
        return;
    matcher_ = matcher;
    update();
}

void HtmlLabel::updateText()
{
    QString text = text_;
    Qt::TextFormat format = format_;
    if (format == Qt::AutoText && !Qt::mightBeRichText(text))
        format = Qt::PlainText;
    if (!text.isEmpty() && format == Qt::PlainText) {
        if (elideMode_ != Qt::ElideNone)
            text = fontMetrics().elidedText(text, elideMode_, contentsRect().width());
        // highlightHtml escapes the text, so a file name never turns into markup.
        if (matcher_ && matcher_->matchText(text) != 0) {
            text = matcher_->highlightHtml(text, palette().color(QPalette::HighlightedText),
                                           palette().color(QPalette::Highlight));
            format = Qt::RichText;
        }
    }
    // QLabel parses its text again in a new format and a new text in its
    // current format: so the old text goes first, then the format changes.
    if (textFormat() != format) {
        QLabel::setText(QString());
        QLabel::setTextFormat(format);
    }
    QLabel::setText(text);
}

void HtmlLabel::paintEvent(QPaintEvent* event)
{
    updateText();
    QLabel::paintEvent(event);
}
