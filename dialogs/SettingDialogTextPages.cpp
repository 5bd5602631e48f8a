/*
 * Builds the pages for text, binary view, caret, font, highlighting, indentation, line endings and
 * wrapping. Choices here are mostly stored as numbers: an item holds the enumeration value as int
 * or a plain number, and the stored value is matched with it as text once the page has been
 * filled. In many number boxes the lowest value has a meaning of its own and is shown as a word.
 * Editors save their own changes; the font page adds a dependency between its controls.
 */
#include "dialogs/SettingDialog.h"

#include "app/Tovik.h"
#include "dialogs/CategoryPage.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

// Lays out four switches, two spacing factors and the zoom level.
CategoryPage* SettingDialog::createTextPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Features"));
    QFormLayout* spacing = addGroup(layout, tr("Spacing"));
    QFormLayout* zoom = addGroup(layout, tr("Zoom"));
    layout->addStretch();

    // The loop assigns this for each box, so afterwards it points to the one made last. That is
    // the cursor box only as long as its pair stays at the end of the list; the tab chain below
    // relies on it.
    QCheckBox* hideCursor = nullptr;
    // make_pair turns the key literals into plain pointers, which gives the pairs one common type,
    // as the braced list requires.
    for (const auto& box : {std::make_pair(tr("Activate &multiple carets"), "text.multipleCaretEnabled"),
                            std::make_pair(tr("&Alternate line background color"), "text.alternatingLineColors"),
                            std::make_pair(tr("Automatically &copy selection"), "text.autoCopySelection"),
                            std::make_pair(tr("&Hide cursor when typing"), "text.hideCursorOnTyping")}) {
        hideCursor = createCheckBox(box.first, box.second);
        features->addRow(hideCursor);
    }
    // At 0 the box reads "Automatic"; a factor of 1.2 reads "1.20 line height".
    QDoubleSpinBox* lineSpace = createDoubleSpinBox("text.lineSpaceFactor", 0.0, 2.0);
    configureDoubleSpinBox(lineSpace, 2, 0.01, tr("line height"), tr("Automatic"));
    QDoubleSpinBox* charSpace = createDoubleSpinBox("text.charSpaceFactor", 0.0, 2.0);
    configureDoubleSpinBox(charSpace, 2, 0.01, tr("character width"), tr("Automatic"));
    spacing->addRow(tr("&Line spacing:"), lineSpace);
    spacing->addRow(tr("&Character spacing:"), charSpace);
    // The range goes below zero, so negative levels are valid values and 0 is not the minimum.
    zoom->addRow(tr("&Zoom level:"), createSpinBox("text.zoomFactor", -16, 64));

    chainTabOrder({lineSpace, charSpace, hideCursor});
    return page;
}

// Edits the layout of the binary view with four whole numbers, each limited by its own range.
CategoryPage* SettingDialog::createBinaryPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* binary = addGroup(layout, tr("Binary"));
    QSpinBox* base = createSpinBox("text.hexBase", 2, 36);
    QSpinBox* columns = createSpinBox("text.hexColumns", 2, 64);
    QSpinBox* division = createSpinBox("text.hexDivisionColumns", 2, 64);
    QSpinBox* grouped = createSpinBox("text.hexGroupChars", 1, 8);
    binary->addRow(tr("Binary &base:"), base);
    binary->addRow(tr("Binary &columns:"), columns);
    binary->addRow(tr("Binary &devision columns:"), division);
    binary->addRow(tr("Binary &grouped characters:"), grouped);
    // Added to the page's layout and not to the form, so it stands below the group's frame.
    layout->addWidget(createCheckBox(tr("&Alternate column background color"), "text.alternatingHexColumnColors"));
    layout->addStretch();
    page->setInitialFocusWidget(base);
    chainTabOrder({base, columns, division, grouped});
    return page;
}

CategoryPage* SettingDialog::createCaretPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* caret = addGroup(layout, tr("Caret"));
    layout->addStretch();

    // The key is listed in isEnumeratedSettingKey, as is the one for blinking.
    ComboBox* shape = createComboBox("text.caretShape");
    // The cast stores a plain number, whose text form is its digits. Reordering the enumeration
    // would therefore change what an already stored shape means.
    shape->addItem(tr("Line"), int(Tovik::LineCaret));
    shape->addItem(tr("Block"), int(Tovik::BlockCaret));
    shape->addItem(tr("Rectangle"), int(Tovik::RectangleCaret));
    shape->addItem(tr("Underline"), int(Tovik::UnderlineCaret));
    ComboBox* blink = createComboBox("text.caretBlink");
    // The data is a boolean. Its text form, "true" or "false", is what a stored boolean is
    // compared with.
    blink->addItem(tr("Yes"), true);
    blink->addItem(tr("No"), false);
    QDoubleSpinBox* period = createDoubleSpinBox("text.caretPeriod", 0.0, 1.0);
    // One decimal and steps of 0.1 take the period from 0, shown as "Fast", to "1.0 seconds" in
    // ten steps.
    configureDoubleSpinBox(period, 1, 0.1, tr("seconds"), tr("Fast"));
    QDoubleSpinBox* width = createDoubleSpinBox("text.caretWidth", 0.0, 5.0);
    // A width of 0 reads "Hidden"; the next step reads "0.1 pixels".
    configureDoubleSpinBox(width, 1, 0.1, tr("pixels"), tr("Hidden"));

    caret->addRow(tr("&Shape:"), shape);
    caret->addRow(tr("&Blink:"), blink);
    caret->addRow(tr("&Period:"), period);
    caret->addRow(tr("&Width:"), width);
    page->setInitialFocusWidget(shape);
    chainTabOrder({shape, blink, period, width});
    return page;
}

// Collects the controls that depend on the theme font switch in one list, so they are enabled and
// disabled together.
CategoryPage* SettingDialog::createFontPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* font = addGroup(layout, tr("Default Font"));
    font->addRow(new QLabel(tr("Bold type indicates fixed-width fonts:")));
    QList<QWidget*> controls;
    // These keys have the form that isFontFamilyKey accepts, so createComboBox makes font boxes
    // for them, and no items are added here.
    const char* const families[] = {"text.fontFamily1", "text.fontFamily2", "text.fontFamily3", "text.fontFamily4"};
    for (int i = 0; i < 4; ++i) {
        ComboBox* family = createComboBox(families[i]);
        // For i = 0 the label becomes "Font family &1:", with the digit as its shortcut.
        font->addRow(tr("Font family") + QStringLiteral(" &%1:").arg(i + 1), family);
        controls.append(family);
    }
    ComboBox* weight = createComboBox("text.fontWeight");
    // The names are only marked for translation in this table; tr() looks them up when the items
    // are added. The number is what gets stored, so the labels may be reworded freely.
    const std::pair<const char*, int> weights[] = {
            {QT_TR_NOOP("Thin"), 0},    {QT_TR_NOOP("ExtraLight"), 12}, {QT_TR_NOOP("Light"), 25},
            {QT_TR_NOOP("Normal"), 50}, {QT_TR_NOOP("Medium"), 57},     {QT_TR_NOOP("DemiBold"), 63},
            {QT_TR_NOOP("Bold"), 75},   {QT_TR_NOOP("ExtraBold"), 81},  {QT_TR_NOOP("Black"), 87}};
    for (const auto& w : weights)
        weight->addItem(tr(w.first), w.second);
    QSpinBox* size = createSpinBox("text.fontSize", 1, 72);
    size->setSuffix(QLatin1Char(' ') + tr("pixels"));
    font->addRow(tr("Font &weight:"), weight);
    font->addRow(tr("Font &size:"), size);
    controls << weight << size;

    QCheckBox* themeFonts = createCheckBox(tr("&Prefer theme fonts"), "text.preferThemeFonts");
    layout->addWidget(themeFonts);
    layout->addStretch();
    // The connection below reports later changes only, so the state at opening has to be applied
    // here.
    setWidgetsEnabled(controls, !themeFonts->isChecked());
    // The list is copied into the handler because the local one is gone when it runs. The copy
    // holds pointers to the same widgets.
    connect(themeFonts, &QCheckBox::stateChanged, this,
            [controls](int state) { setWidgetsEnabled(controls, state == Qt::Unchecked); });

    page->setInitialFocusWidget(controls.first());
    // The switch itself stays out of the controls list, or checking it would disable it for good;
    // it joins just for the tab order.
    chainTabOrder(controls + QList<QWidget*>{themeFonts});
    return page;
}

CategoryPage* SettingDialog::createHighlightPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* highlight = addGroup(layout, tr("Highlight"));
    layout->addStretch();
    // Five independent booleans, listed in the order in which they are shown and reached with the
    // Tab key.
    const QList<QWidget*> boxes{
        createCheckBox(tr("Highlight the caret &line"), "text.highlightCaretLine"),
        createCheckBox(tr("Highlight the caret &word"), "text.highlightCaretWord"),
        createCheckBox(tr("Highlight the current &fold"), "text.highlightFold"),
        createCheckBox(tr("Highlight the current &pair"), "text.highlightPair"),
        createCheckBox(tr("Highlight the incremental &search"), "text.highlightSearchResults")};
    for (QWidget* box : boxes)
        highlight->addRow(box);
    chainTabOrder(boxes);
    return page;
}

// Has two groups with check boxes under each, so the order in which parts are added to the layout
// is the order on the page.
CategoryPage* SettingDialog::createIndentationPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* indent = addGroup(layout, tr("Indent"));
    QSpinBox* indentSize = createSpinBox("text.indentSize", 1, 16);
    indentSize->setSuffix(QLatin1Char(' ') + tr("spaces"));
    ComboBox* guideStyle = createComboBox("text.indentGuideStyle");
    // The enumeration values are stored as numbers and found again as text, through the listed
    // key.
    guideStyle->addItem(tr("Look both guide"), int(Tovik::LookBothGuide));
    guideStyle->addItem(tr("Look forward guide"), int(Tovik::LookForwardGuide));
    guideStyle->addItem(tr("Real guide"), int(Tovik::RealGuide));
    indent->addRow(tr("&Indent size:"), indentSize);
    indent->addRow(tr("Indent guide &style:"), guideStyle);
    QCheckBox* detect = createCheckBox(tr("&Automatically detect indentation"), "text.detectIndentation");
    QCheckBox* showGuide = createCheckBox(tr("&Show indent guide"), "text.indentGuideVisible");
    layout->addWidget(detect);
    layout->addWidget(showGuide);

    // Created after the two check boxes above, so that they stay with the indent group and this
    // group follows them.
    QFormLayout* tab = addGroup(layout, tr("Tab"));
    tab->setRowWrapPolicy(QFormLayout::WrapAllRows);
    QSpinBox* tabSize = createSpinBox("text.tabSize", 1, 16);
    tabSize->setSuffix(QLatin1Char(' ') + tr("spaces"));
    ComboBox* whiteSpace = createComboBox("text.whiteSpaceVisibility");
    // The five positions decide where spaces and tabs are made visible.
    whiteSpace->addItem(tr("Nowhere"), int(Tovik::Nowhere));
    whiteSpace->addItem(tr("Anywhere"), int(Tovik::Anywhere));
    whiteSpace->addItem(tr("Leading position"), int(Tovik::LeadingPosition));
    whiteSpace->addItem(tr("Trailing position"), int(Tovik::TrailingPosition));
    whiteSpace->addItem(tr("Selected position"), int(Tovik::SelectedPosition));
    ComboBox* useTab = createComboBox("text.useTabPosition");
    // Uses the same enumeration as the box above but offers three of its values. LeadingPosition
    // gets another label here, since for inserting tabs it stands for the indentation.
    useTab->addItem(tr("Nowhere"), int(Tovik::Nowhere));
    useTab->addItem(tr("Anywhere"), int(Tovik::Anywhere));
    useTab->addItem(tr("Only indentation"), int(Tovik::LeadingPosition));
    tab->addRow(tr("&Tab size:"), tabSize);
    tab->addRow(tr("&Show spaces and tabs:"), whiteSpace);
    tab->addRow(tr("&Insert tab when pressing TAB key:"), useTab);
    QCheckBox* tabStops = createCheckBox(tr("&Inserting and deleting whitespace follows tab stops"), "text.useTabStop");
    layout->addWidget(tabStops);
    layout->addWidget(createCheckBox(tr("&Trim trailing whitespace on save"), "text.trimTrailingWhitespaceOnSave"));
    layout->addStretch();

    page->setInitialFocusWidget(indentSize);
    // The tab chain crosses both groups from top to bottom, mixing form rows and the check boxes
    // below them.
    chainTabOrder({indentSize, guideStyle, detect, showGuide, tabSize, whiteSpace, useTab, tabStops});
    return page;
}

CategoryPage* SettingDialog::createLineEndingPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* form = addGroup(layout, tr("Line Ending"));
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    ComboBox* eol = createComboBox("text.eol");
    // The doubled backslashes put the escape sequence itself on the screen, not a line break.
    eol->addItem(QStringLiteral("\\r\\n"), int(Tovik::CRLF));
    eol->addItem(QStringLiteral("\\n (%1)").arg(tr("Line Feed")), int(Tovik::LF));
    // arg() fills the lowest numbered place marker present, so "%2" works with a single argument
    // and the label reads "\r (Carriage Return)".
    eol->addItem(QStringLiteral("\\r (%2)").arg(tr("Carriage Return")), int(Tovik::CR));
    // Stored as a value of its own and not as the ending of the current system, so the choice
    // stays tied to the system in use.
    eol->addItem(tr("Use system line ending"), int(Tovik::SYSTEM));
    form->addRow(tr("&Default line ending:"), eol);
    layout->addWidget(createCheckBox(tr("&Show line endings"), "text.eolVisible"));
    layout->addWidget(createCheckBox(tr("&Enable virtual spaces"), "text.virtualSpaceEnabled"));
    layout->addWidget(createCheckBox(tr("&Unify line endings on save"), "text.unifyEolOnSave"));
    layout->addStretch();
    page->setInitialFocusWidget(eol);
    return page;
}

// Combines wrapping with the column markers, each with a check box under its group.
CategoryPage* SettingDialog::createWrapPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* wrap = addGroup(layout, tr("Wrap"));
    ComboBox* mode = createComboBox("text.wrapMode");
    mode->addItem(tr("No wrap"), int(Tovik::NoWrap));
    mode->addItem(tr("Wrap by word"), int(Tovik::WordWrap));
    mode->addItem(tr("Wrap by character"), int(Tovik::CharWrap));
    // A column of 0 is a valid setting and reads "Window edge"; 80 reads "80 columns".
    QSpinBox* column = createSpinBox("text.wrapColumn", 0, 10000);
    column->setSuffix(QLatin1Char(' ') + tr("columns"));
    column->setSpecialValueText(tr("Window edge"));
    wrap->addRow(tr("Wrap &mode:"), mode);
    wrap->addRow(tr("Wrap &column:"), column);
    QCheckBox* symbols = createCheckBox(tr("Show wrap &symbols"), "text.wrapSymbolVisible");
    layout->addWidget(symbols);

    QFormLayout* marker = addGroup(layout, tr("Column Marker"));
    // The edit loads and saves its own option. It is called without an object name, so none is
    // set.
    LineEdit* columns = createColumnMarkerEdit();
    columns->setPlaceholderText(tr("80, 100, 120, ..."));
    updatePlaceholderProperty(columns);
    ComboBox* style = createComboBox("text.columnMarkerStyle");
    // The two styles are stored as numbers, and the key is in the list that is searched by data.
    style->addItem(tr("Background marker"), int(Tovik::BackgroundMarker));
    style->addItem(tr("Line marker"), int(Tovik::LineMarker));
    marker->addRow(tr("&Columns:"), columns);
    marker->addRow(tr("&Marker style:"), style);
    QCheckBox* markers = createCheckBox(tr("Show column &markers"), "text.columnMarkerVisible");
    layout->addWidget(markers);
    layout->addStretch();

    page->setInitialFocusWidget(mode);
    // Follows the page from top to bottom, with each check box after the form it stands under.
    chainTabOrder({mode, column, symbols, columns, style, markers});
    return page;
}
