#include "widgets/HtmlLabel.h"

#include "widgets/FuzzyMatcher.h"

#include <QTextDocument>

HtmlLabel::HtmlLabel(QWidget* parent)
    : QLabel(parent)
{
}

void HtmlLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    QLabel::setText(text);
}

void HtmlLabel::setTextFormat(Qt::TextFormat format)
{
    if (format == format_)
        return;
    format_ = format;
    QLabel::setTextFormat(format);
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
    QLabel::setText(text);
    QLabel::setTextFormat(format);
}

void HtmlLabel::paintEvent(QPaintEvent* event)
{
    updateText();
    QLabel::paintEvent(event);
}
