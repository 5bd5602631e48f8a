/*
 * Opens a session dialog on JSON settings, has it build its Window or Selection page, and compares
 * what the widgets show with what the dialog's session value then holds. The Window tests go
 * through windowOf, while the Selection test asks for its page directly. The dialog writes to the
 * session as soon as a page is built, so some expectations check keys that no widget has been
 * touched for. Spin boxes are found by position and the caret box by object name, which ties the
 * tests to the page's layout.
 */
#include "SessionDialogFixture.h"

#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QSpinBox>
#include <QTranslator>

namespace test_SessionDialogWindowPagesTest {

class SessionDialogWindowPagesTest : public SessionDialogFixture {
protected:
    CategoryPage* windowOf(const char* settings)
    {
        SessionDialog& dialog = open(parse(settings));
        CategoryPage* page = dialog.pageFor(SessionDialog::SSH, QStringLiteral("Window"));
        turn();
        return page;
    }
    // Picks the fourth spin box in findChildren order, so the index must follow when the page
    // gains a box before it.
    static QSpinBox* wheel(CategoryPage* page) { return page->findChildren<QSpinBox*>().value(3); }
};

TEST_F(SessionDialogWindowPagesTest, WheelStepIsStoredAsShownAndSpinBoxesClampStoredValues)
{
    CategoryPage* page = windowOf(R"({"window.columns": 5})");
    ASSERT_NE(page, nullptr);
    // The settings hold no wheel key, yet 1 is stored: building the page writes the shown default
    // back.
    EXPECT_EQ(dialog_->session["window.mouseWheelScrollLines"].asInt(), 1);
    EXPECT_EQ(wheel(page)->suffix(), " line at a time");
    EXPECT_EQ(dialog_->session["window.columns"].asInt(), 8) << "clamped into the box's range";

    wheel(page)->setValue(3);
    EXPECT_EQ(wheel(page)->suffix(), " lines at a time");
    EXPECT_EQ(dialog_->session["window.mouseWheelScrollLines"].asInt(), 3);

    QSpinBox* scrollback = page->findChildren<QSpinBox*>().value(2);
    // A spin box signals only real changes, so 500 makes sure that going to the minimum is one.
    // The minimum is shown as an infinity sign and stored as -1.
    scrollback->setValue(500);
    scrollback->setValue(scrollback->minimum());
    EXPECT_EQ(scrollback->text(), QString(QChar(0x221E)));
    EXPECT_EQ(dialog_->session["window.scrollbackLimit"].asInt(), -1);
    EXPECT_EQ(dialog_->pageFor(SessionDialog::Telnet, QStringLiteral("Window")), page) << "one page for all";
}

TEST_F(SessionDialogWindowPagesTest, CaretStylesAreMatchedAndStoredByKey)
{
    // Matching is exact: "Blinking Line" differs from a known key only in case and still falls
    // back to block, as does a number.
    const struct {
        const char* settings;
        const char* shown;
    } cases[] = {
        {"{}", "block"},
        {R"({"window.caretStyle": "blinking underLine"})", "blinking underLine"},
        {R"({"window.caretStyle": "Blinking Line"})", "block"},
        {R"({"window.caretStyle": 3})", "block"},
    };
    for (const auto& c : cases) {
        CategoryPage* page = windowOf(c.settings);
        auto* caret = page->findChild<ComboBox*>(QStringLiteral("CaretStyleCombo"));
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(caret->currentData().toString(), c.shown) << c.settings;
    }
}

// Shows one caret style in another language.
class CaretTranslator : public QTranslator {
public:
    // A QTranslator with no loaded file reports itself empty, although this one does have a text
    // to give.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "SessionDialog") == 0 && qstrcmp(source, "blinking line") == 0)
            return QStringLiteral("Linie, blinkend");
        // A null string means no translation, so other texts keep their source form.
        return QString();
    }
};

TEST_F(SessionDialogWindowPagesTest, ATranslatedCaretStyleIsStillFoundAndStoredByItsKey)
{
    CaretTranslator translator;
    // The translator has to be installed while the page fills the combo box, and is removed before
    // anything else is looked up.
    QCoreApplication::installTranslator(&translator);
    CategoryPage* page = windowOf(R"({"window.caretStyle": "blinking line"})");
    QCoreApplication::removeTranslator(&translator);
    auto* caret = page->findChild<ComboBox*>(QStringLiteral("CaretStyleCombo"));
    EXPECT_EQ(caret->currentText(), "Linie, blinkend");
    caret->setCurrentIndex(0);
    // Changing the index from code does not emit activated, so the test emits it as a user's
    // choice would. Going to entry 0 first proves that the final key was written by choosing entry
    // 5, not left from the settings.
    Q_EMIT caret->activated(0);
    caret->setCurrentIndex(5);
    Q_EMIT caret->activated(5);
    EXPECT_EQ(dialog_->session["window.caretStyle"].asString(), "blinking line");
}

TEST_F(SessionDialogWindowPagesTest, SelectionPageStoresTrimmedSeparatorsAndRemovesEmptyOnes)
{
    SessionDialog& dialog = open(parse(R"({"window.wordSeparators": " ,;"})"));
    CategoryPage* page = dialog.pageFor(SessionDialog::SSH, QStringLiteral("Selection"));
    turn();
    auto* edit = qobject_cast<LineEdit*>(page->initialFocusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(dialog.session["window.wordSeparators"].asString(), ",;");
    // An empty field removes the key instead of storing an empty string.
    edit->clear();
    EXPECT_FALSE(dialog.session.isMember("window.wordSeparators"));
}

} // namespace test_SessionDialogWindowPagesTest
