/*
 * Lets the user look over and change a paste before it is sent. The editor holds the working text;
 * text() reads it back, with tabs expanded if ticked, while convertLineEnds() only reports a
 * choice. Closing through done() with Paste or SendLineByLine, or through reject() with Cancelled,
 * emits finished, and the handler in installPasteDialog turns that into one PasteChoice for the
 * terminal. Edits restart a timer that refreshes the line and character counts.
 */
#include "dialogs/PasteDialog.h"

#include "app/ApplicationTheme.h"
#include "app/WidgetUtils.h"
#include "terminal/view/PasteText.h"
#include "terminal/view/TerminalServices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

PasteDialog::PasteDialog(const QString& text, QWidget* parent)
    : QDialog(parent)
    , text_(text)
{
    setWindowTitle(tr("Paste"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void PasteDialog::createWidgets()
{
    convertLineEnds_ = new QCheckBox(tr("&Convert CRLF and LF to CR"), this);
    convertLineEnds_->setChecked(true);
    convertTabs_ = new QCheckBox(tr("&Convert tab to spaces:"), this);
    tabWidth_ = new QSpinBox(this);
    tabWidth_->setRange(1, 16);
    tabWidth_->setValue(4);
    sendLineByLine_ = new QPushButton(ApplicationTheme::instance()->icon(QStringLiteral("tovik::start")),
        tr("&Send line By line"), this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(tr("&Paste"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    buttons_->addButton(sendLineByLine_, QDialogButtonBox::AcceptRole);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    editor_ = new QPlainTextEdit(this);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The editor keeps lines: every pasted line end shows as one line break.
    QString lines = text_;
    // Pairs go first: with the order reversed, each CR LF would become two line breaks and add an
    // empty line.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    editor_->setPlainText(lines);
    label_->setBuddy(editor_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(editor_);
    auto* tabs = new QHBoxLayout;
    tabs->addWidget(convertTabs_);
    tabs->addWidget(tabWidth_);
    tabs->addStretch();
    layout->addLayout(tabs);
    layout->addWidget(convertLineEnds_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(buttons_);
    layout->addLayout(buttonRow);
    setMinimumSizeByScreen(this, 0.45, 0.55);

    // The text was set before connectSignals, so the first count has to be requested here. The
    // zero timer fires once the event loop runs, and then puts the keyboard focus on Paste instead
    // of the editor.
    QTimer::singleShot(0, this, [this] {
        scheduleTextInfo();
        buttons_->button(QDialogButtonBox::Ok)->setFocus();
    });
}

void PasteDialog::connectSignals()
{
    // The send button sits in the box with the accept role: its click must end
    // the dialog with 2 alone, not with 2 and then 1.
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        if (button != sendLineByLine_)
            return;
        // The box emits clicked before accepted, so the flag is already set when the accepted
        // handler below checks it.
        lineByLineChosen_ = true;
        done(SendLineByLine);
    });
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (!lineByLineChosen_)
            done(Paste);
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(editor_, &QPlainTextEdit::textChanged, this, &PasteDialog::scheduleTextInfo, Qt::QueuedConnection);
    connect(tabWidth_, qOverload<int>(&QSpinBox::valueChanged), this, &PasteDialog::setTabWidth,
        Qt::QueuedConnection);
}

void PasteDialog::scheduleTextInfo()
{
    if (!infoTimer_) {
        infoTimer_ = new QTimer(this);
        infoTimer_->setSingleShot(true);
        connect(infoTimer_, &QTimer::timeout, this, &PasteDialog::updateTextInfo);
    }
    // Starting again resets the wait: edits at 0 and 300 ms lead to one count at 800 ms, so fast
    // typing in a long text does not recount it at each key.
    infoTimer_->start(500);
}

void PasteDialog::updateTextInfo()
{
    const QString text = editor_->toPlainText();
    label_->setText(tr("&Text: %1 lines, %2 characters").arg(countTextLines(text)).arg(text.size()));
}

void PasteDialog::setTabWidth(int width)
{
    // The tab stop is measured in pixels: a width of 8 with a space 4 pixels wide gives 32.
    editor_->setTabStopDistance(width * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}

QString PasteDialog::text() const
{
    const QString text = editor_->toPlainText();
    return convertTabs_->isChecked() ? PasteText::expandTabs(text, tabWidth_->value()) : text;
}

bool PasteDialog::convertLineEnds() const
{
    return convertLineEnds_->isChecked();
}

void PasteDialog::hideSendLineByLine()
{
    sendLineByLine_->hide();
}

int countTextLines(const QString& text)
{
    int lines = 1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            ++lines;
            // An LF right after a CR belongs to the same break and is skipped: a, CR, LF, b, CR
            // gives 3 lines, and an empty text gives 1.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            ++lines;
        }
    }
    return lines;
}

void installPasteDialog()
{
    TerminalServices::setPasteAsker([](QWidget* parent, const QString& text, bool lineByLine,
                                        std::function<void(TerminalServices::PasteChoice)> done) {
        auto* dialog = new PasteDialog(text, parent);
        if (!lineByLine)
            dialog->hideSendLineByLine();
        // finished is emitted from within done(), and deletion on close is deferred, so the dialog
        // can still be read here.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
            TerminalServices::PasteChoice choice;
            choice.result = result;
            if (result != PasteDialog::Cancelled) {
                // Tabs are expanded here already; the terminal converts the line
                // ends and strips what could end a bracketed paste.
                choice.text = dialog->text();
                choice.convertLineEnds = dialog->convertLineEnds();
            }
            done(choice);
        });
        // open() returns at once; the answer comes later through the done callback.
        dialog->open();
    });
}
