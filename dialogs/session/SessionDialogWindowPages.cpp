// The shared "Window" and "Selection" pages: the terminal's size, scrollback,
// caret, time stamps, wheel step and word separators.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "session/SessionFields.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

namespace {

// These strings are at once the stored keys and the source texts for translation, so respelling
// one would orphan the sessions that store it. The context given to the macro has to match the
// class whose tr() looks them up in createCaretStyleCombo.
const char* const windowCaretStyles[] = {
    QT_TRANSLATE_NOOP("SessionDialog", "block"),
    QT_TRANSLATE_NOOP("SessionDialog", "line"),
    QT_TRANSLATE_NOOP("SessionDialog", "rectangle"),
    QT_TRANSLATE_NOOP("SessionDialog", "underLine"),
    QT_TRANSLATE_NOOP("SessionDialog", "blinking block"),
    QT_TRANSLATE_NOOP("SessionDialog", "blinking line"),
    QT_TRANSLATE_NOOP("SessionDialog", "blinking rectangle"),
    QT_TRANSLATE_NOOP("SessionDialog", "blinking underLine"),
};

} // namespace

ComboBox* SessionDialog::createCaretStyleCombo()
{
    ComboBox* combo = createComboBox("window.caretStyle", QStringLiteral("CaretStyleCombo"));
    // The user sees the translated text, while the untranslated key travels along as item data for
    // the lookup below.
    for (const char* style : windowCaretStyles)
        combo->addItem(tr(style), QString::fromLatin1(style));
    // The first style, "block", is the starting choice and remains so when the session stores
    // none.
    combo->setCurrentIndex(0);
    // The style is stored by its key: the shown text follows the language, so
    // a match by text alone would miss every stored style but in English.
    // Posted after the editor's own load, which matches by text.
    if (hasSessionValue("window.caretStyle")) {
        // The text is copied into the lambda because that runs later, from the event loop. With
        // the combo as context object, the call is dropped if the combo is destroyed before then.
        const QString stored = sessionText("window.caretStyle");
        QTimer::singleShot(0, combo, [combo, stored] {
            const int index = combo->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // A stored style that is not in the table gives -1 and leaves the selection alone;
            // setting -1 would blank the combo.
            if (index >= 0)
                combo->setCurrentIndex(index);
        });
    }
    return combo;
}

CategoryPage* SessionDialog::createWindowPage()
{
    // Like the other shared pages, this one is built on the first call and returned as it is
    // afterwards.
    if (windowPage)
        return windowPage;
    windowPage = new CategoryPage(this);
    QSpinBox* columns = createSpinBox("window.columns", 8, 9999);
    QSpinBox* rows = createSpinBox("window.rows", 2, 999);
    // The minimum of -1 belongs together with the special text set next: a spin box shows that
    // text in place of the number only at its minimum. So -1 appears as the infinity sign and 0 as
    // a plain 0; another minimum would move the sign to another value.
    QSpinBox* scrollback = createSpinBox("window.scrollbackLimit", -1, 999999999);
    scrollback->setSpecialValueText(QString(QChar(0x221E)));
    ComboBox* caret = createCaretStyleCombo();
    LineEdit* timeFormat = createLineEdit("window.timestampFormat");
    LineEdit* longFormat = createLineEdit("window.timestampLongFormat");
    QSpinBox* wheel = createSpinBox("window.mouseWheelScrollLines", 1, 9);
    QCheckBox* adjustSize = createCheckBox(tr("&Adjust the window rows and columns"), "window.autoAdjustRowsAndColumns");
    QCheckBox* adjustTitle = createCheckBox(tr("&Change the tab title"), "window.autoAdjustTabTitle");

    // The suffix follows the number: 1 reads "1 line at a time", 3 reads "3 lines at a time". The
    // connection has to stand before the signal is emitted by hand below, or the suffix would be
    // missing until the user first changes the value.
    connect(wheel, QOverload<int>::of(&QSpinBox::valueChanged), wheel, [this, wheel](int value) {
        wheel->setSuffix(QLatin1Char(' ') + (value == 1 ? tr("line at a time") : tr("lines at a time")));
    });
    // Sets the suffix, and through the box's writer stores the step shown, so
    // that the session carries the step it was shown with.
    Q_EMIT wheel->valueChanged(wheel->value());

    auto* form = new QFormLayout(windowPage);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(tr("&Columns:"), columns);
    form->addRow(tr("&Rows:"), rows);
    form->addRow(tr("&Lines of scrollback:"), scrollback);
    form->addRow(tr("Caret &Style:"), caret);
    form->addRow(new QLabel(tr("Timestamp of lines:"), windowPage));
    form->addRow(tr("&Time format:"), timeFormat);
    form->addRow(tr("&Datetime format:"), longFormat);
    form->addRow(new QLabel(tr("Roll the mouse wheel to scroll:"), windowPage));
    form->addRow(wheel);
    form->addRow(new QLabel(tr("When window is resized:"), windowPage));
    form->addRow(adjustSize);
    form->addRow(new QLabel(tr("When remote title is changed:"), windowPage));
    form->addRow(adjustTitle);
    windowPage->setInitialFocusWidget(columns);
    // Each call places its second widget right after its first, so the pairs form a chain and have
    // to be made in this order. A new field needs its own link in it.
    setTabOrder(columns, rows);
    setTabOrder(rows, scrollback);
    setTabOrder(scrollback, caret);
    setTabOrder(caret, timeFormat);
    setTabOrder(timeFormat, longFormat);
    setTabOrder(longFormat, adjustSize);
    setTabOrder(adjustSize, adjustTitle);
    return windowPage;
}

CategoryPage* SessionDialog::createSelectionPage()
{
    // Shared in the same way: a second call must not create another editor for
    // "window.wordSeparators".
    if (selectionPage)
        return selectionPage;
    selectionPage = new CategoryPage(this);
    LineEdit* separators = createLineEdit("window.wordSeparators");
    auto* form = new QFormLayout(selectionPage);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(tr("&Word Separators:"), separators);
    selectionPage->setInitialFocusWidget(separators);
    return selectionPage;
}
