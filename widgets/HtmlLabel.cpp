#include "widgets/HtmlLabel.h"

#include "widgets/FuzzyMatcher.h"

#include <QFontMetrics>
#include <QTextDocument>

struct HtmlLabel::Shown {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextElideMode elideMode = Qt::ElideNone;
    int width = -1;
    QFont font;
    QRgb foreground = 0;
    QRgb background = 0;
    QString pattern;
    int mode = -1;
    QString output;
    Qt::TextFormat outputFormat = Qt::AutoText;

    bool operator==(const Shown& other) const
    {
        return text == other.text && format == other.format && elideMode == other.elideMode && width == other.width
            && foreground == other.foreground && background == other.background && mode == other.mode
            && pattern == other.pattern && font == other.font;
    }
};

HtmlLabel::HtmlLabel(QWidget* parent)
    : QLabel(parent)
{
}

HtmlLabel::~HtmlLabel() = default;

// Both setters go through updateText: after a highlight QLabel is left in
// rich text, and handing it a new plain text as it stands would have it parse
// that text as markup.
void HtmlLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateText();
    updateGeometry();
}

void HtmlLabel::setTextFormat(Qt::TextFormat format)
{
    if (format == format_)
        return;
    format_ = format;
    updateText();
    updateGeometry();
}

QSize HtmlLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (elideMode_ == Qt::ElideNone || textFormat() != Qt::PlainText || QLabel::text() == text_)
        return hint;
    // Eliding measures in fractions of a pixel: a pixel more keeps a text
    // that fits from being elided for its rounding.
    const QFontMetrics metrics = fontMetrics();
    const int missing = metrics.horizontalAdvance(text_) + 1 - metrics.horizontalAdvance(QLabel::text());
    if (missing > 0)
        hint.rwidth() += missing;
    return hint;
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
    // A list paints many rows through one label, each several times: what
    // the label shows is worked out again only when something it depends on
    // changed, and the text is matched once.
    Shown inputs;
    inputs.text = text_;
    inputs.format = format_;
    inputs.elideMode = elideMode_;
    inputs.width = elideMode_ != Qt::ElideNone ? contentsRect().width() : -1;
    inputs.font = font();
    inputs.foreground = palette().color(QPalette::HighlightedText).rgba();
    inputs.background = palette().color(QPalette::Highlight).rgba();
    if (matcher_) {
        inputs.pattern = matcher_->pattern();
        inputs.mode = matcher_->mode();
    }
    if (shown_ && *shown_ == inputs && QLabel::text() == shown_->output && textFormat() == shown_->outputFormat)
        return;

    QString text = text_;
    Qt::TextFormat format = format_;
    if (format == Qt::AutoText && !Qt::mightBeRichText(text))
        format = Qt::PlainText;
    if (!text.isEmpty() && format == Qt::PlainText) {
        if (elideMode_ != Qt::ElideNone)
            text = fontMetrics().elidedText(text, elideMode_, contentsRect().width());
        // The highlight escapes the text, so a file name never turns into markup.
        if (matcher_ && matcher_->matchText(text) != 0) {
            text = matcher_->highlightLastMatch(text, palette().color(QPalette::HighlightedText),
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
    inputs.output = text;
    inputs.outputFormat = format;
    shown_ = std::make_unique<Shown>(std::move(inputs));
}

void HtmlLabel::paintEvent(QPaintEvent* event)
{
    updateText();
    QLabel::paintEvent(event);
}
