/*
 * Drives the settings dialog through its real controls and checks three things against each other:
 * what a control shows, what the option store holds, and what reaches the user file. A test opens
 * the dialog of one kit window, brings up a page by its category name, finds controls by label
 * text and then reads or changes them. Combo boxes, check boxes and radio buttons are checked
 * right after the pick, while spin boxes and text fields need a wait or a closed dialog first. The
 * last suite runs in a second process, because it needs another screen scale.
 */
#include "app/CGlobalConfig.h"
#include "app/KitOptionKey.h"
#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/CategoryTree.h"
#include "dialogs/tests/SettingDialogFixture.h"
#include "testing/ScaledRun.h"
#include "testing/TestSupport.h"
#include "widgets/LineEdit.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>

#include <QScreen>

#include <cmath>
#include <vector>
#include <csignal>
#include <sys/resource.h>

namespace test_SettingDialogTest {

namespace {

// The categories as "Name(Child,Child)", from the tree's own model.
QString categoryOutline(const QStandardItem* parent)
{
    // Joins siblings with commas and puts children in brackets after their parent, by calling
    // itself for each item that has rows. A "Text" item with the children "Caret" and "Font" gives
    // "Text(Caret,Font)". A parent without rows gives an empty string.
    QStringList names;
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* item = parent->child(row);
        QString text = item->data(CategoryTree::NameRole).toString();
        if (item->rowCount() > 0)
            text += '(' + categoryOutline(item) + ')';
        names << text;
    }
    return names.join(',');
}

// Every option change announced while it lives, in order.
struct OptionRecorder {
    // The connection has no receiver object that would end it, and the lambda holds a bare this.
    // The destructor must therefore disconnect, or a later option change would append to a
    // recorder that is gone. Changes made before the recorder exists are not seen, so a test
    // creates it after its own setOption calls.
    OptionRecorder()
    {
        connection = QObject::connect(superApp(), &SuperApplication::optionChanged,
                                      [this](const QByteArray& key, const QVariant&) { keys.append(key); });
    }
    ~OptionRecorder() { QObject::disconnect(connection); }
    QList<QByteArray> keys;
    QMetaObject::Connection connection;
};

// Searches the whole subtree and returns the first widget whose text is equal. The text includes
// the mnemonic sign, so "&Shape:" matches and "Shape:" does not. Returns null when nothing
// matches, which callers must check before use.
template <typename T>
T* childOf(QWidget* page, const QString& text)
{
    for (T* widget : page->findChildren<T*>()) {
        if (widget->text() == text)
            return widget;
    }
    return nullptr;
}

// The control a form row's label names.
template <typename T>
T* fieldOf(QWidget* page, const QString& label)
{
    // Goes from the label to its control through the buddy link, the same link that makes the
    // label's mnemonic work. The result is null in three cases: no such label, a label without a
    // buddy, or a buddy of another type than T.
    QLabel* found = childOf<QLabel>(page, label);
    return found ? qobject_cast<T*>(found->buddy()) : nullptr;
}

// On its box: a check box takes clicks on its box and text only.
void click(QCheckBox* box)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on, and
    // its next check of the stored value reports the missing click as well.
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// Picks an item the way a user does. setCurrentIndex alone does not emit activated, which Qt keeps
// for user actions, so the signal is sent by hand with the same index. The events are processed
// before returning, so that work queued by the pick is done when the caller reads the store.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << qPrintable(text);
    box->setCurrentIndex(index);
    emit box->activated(index); // what a pick in the pop-up ends with
    QCoreApplication::processEvents();
}

// Every category name of the tree, depth first.
QStringList categoryNames(const QStandardItem* parent)
{
    // A parent comes before its children and siblings keep their row order: "Text", then "Binary",
    // "Caret" and so on, then "Widgets". The names are the ones showPage takes, so the list can be
    // walked page by page.
    QStringList names;
    for (int row = 0; row < parent->rowCount(); ++row) {
        names << parent->child(row)->data(CategoryTree::NameRole).toString();
        names << categoryNames(parent->child(row));
    }
    return names;
}

// Whether a bound control shows the value in force; what it shows goes to shown.
bool showsValue(QWidget* control, const QVariant& inForce, QString* shown)
{
    // Tries the control types one after another and compares in the terms of each. One radio
    // button stands for one value of its key, held in a property, so it is right when it is
    // checked exactly if that value is in force. An unchecked button for another value is
    // therefore right too.
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        *shown = radio->isChecked() ? "checked" : "unchecked";
        return radio->isChecked() == (radio->property(SettingDialog::settingValueProperty) == inForce.toString());
    }
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        *shown = check->isChecked() ? "checked" : "unchecked";
        return check->isChecked() == inForce.toBool();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        *shown = spin->text();
        return spin->value() == inForce.toInt();
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        *shown = spin->text();
        // A spin box rounds to its number of decimals, so the comparison allows half of the last
        // place. With two decimals that is 0.01 / 2 = 0.005: a stored 0.333 shown as 0.33 passes,
        // while 0.34 does not.
        return std::abs(spin->value() - inForce.toDouble()) < std::pow(10.0, -spin->decimals()) / 2;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        *shown = combo->currentText();
        const QVariant data = combo->currentData();
        // Items may carry the stored value as their data, with a different text for the reader.
        // Where an item has no data, its text is itself the value.
        return (data.isValid() ? data.toString() : combo->currentText()) == inForce.toString();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        *shown = edit->text();
        return edit->text() == inForce.toString();
    }
    *shown = control->metaObject()->className();
    // A bound control of a type not handled above counts as wrong, and its class name goes into
    // the failure message. A page with a new kind of control needs a branch here.
    return false;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own to filter by.
class SettingDialogTest : public SettingDialogFixture {};

} // namespace

// On a fresh profile every control shows what the program reads for its key,
// the shipped file or else the built-in table, and every key has a value.
TEST_F(SettingDialogTest, EveryControlOfEveryPageShowsTheValueInForce)
{
    // A session reference has no default: no session is named at first.
    const QList<QByteArray> withoutDefault{"kit.startupSession1", "kit.startupSession2", "kit.startupSession3",
                                           "kit.startupSession4"};
    ASSERT_TRUE(profile->copyShipped("global/orvo.config"));
    ASSERT_TRUE(profile->copyShipped("global/themes"));
    // The files are copied into the profile behind the program's back, so the settings must be
    // read again before a dialog is built from them.
    profile->reload();
    for (const char* kit : {"Terminal", "Editor"}) {
        ASSERT_NE(openDialog(kit), nullptr);
        // The cast is not checked at run time. It relies on the tree keeping its items in a
        // QStandardItemModel, as do the other tests that read the tree.
        auto* model = static_cast<QStandardItemModel*>(dialog->categoryTree()->itemModel());
        int bound = 0;
        for (const QString& category : categoryNames(model->invisibleRootItem())) {
            QWidget* page = showPage(category);
            ASSERT_NE(page, nullptr) << kit << " " << qPrintable(category);
            for (QWidget* control : page->findChildren<QWidget*>()) {
                const QByteArray key = control->property(SettingDialog::settingKeyProperty).toByteArray();
                // Labels, frames and other helpers have no key and are passed over, but an input
                // control without one fails. Line edits are left out of that check because spin
                // boxes and editable combo boxes contain one of their own, which has no key.
                if (key.isEmpty()) {
                    EXPECT_FALSE(qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
                                 qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control))
                        << kit << " " << qPrintable(category) << ": a control without setting";
                    continue;
                }
                ++bound;
                // The key on a control is written for any kit, such as "kit.startupSession1", and
                // has to be turned into the key of the kit under test before it is looked up.
                const QVariant inForce = CGlobalConfig::setting(scopeKitOptionKey(kit, QString::fromUtf8(key)));
                EXPECT_TRUE(inForce.isValid() || withoutDefault.contains(key)) << kit << " " << key.constData();
                QString shown;
                EXPECT_TRUE(showsValue(control, inForce, &shown))
                    << kit << " " << qPrintable(category) << " " << key.constData() << " shows "
                    << qPrintable(shown) << ", the program reads " << qPrintable(inForce.toString());
            }
        }
        // Guards the loops above: if no page were listed, or the controls lost their key property,
        // nothing would be compared and the test would pass without having checked anything.
        EXPECT_GT(bound, 50) << kit;
    }
}

// Compares the whole tree as one string, so a category that is missing, added or moved shows up as
// a difference in one line. The two kits share most categories but not all: "Security" and
// "Widgets" belong to the terminal, "Indentation" and "Line Ending" to the editor.
TEST_F(SettingDialogTest, OpensFromTheKitWindowWithTheCategoriesOfItsKit)
{
    const struct {
        const char* kit;
        const char* title;
        const char* categories;
    } cases[] = {
        {"Terminal", "Terminal Settings",
         "Application,Appearance,Search,Security,Tabs,Terminal(Mouse Tracking),"
         "Text(Binary,Caret,Font,Highlight,Wrap),Widgets(Filer,Quick Bar)"},
        {"Editor", "Editor Settings",
         "Application,Appearance,Editor,Search,Tabs,Text(Binary,Caret,Font,Highlight,Indentation,Line Ending,Wrap)"},
    };
    for (const auto& c : cases) {
        SettingDialog* opened = openDialog(c.kit);
        ASSERT_NE(opened, nullptr) << c.kit;
        EXPECT_TRUE(opened->isVisible());
        EXPECT_EQ(opened->windowModality(), Qt::WindowModal);
        EXPECT_EQ(opened->windowTitle(), c.title);
        auto* model = static_cast<QStandardItemModel*>(opened->categoryTree()->itemModel());
        EXPECT_EQ(categoryOutline(model->invisibleRootItem()), c.categories);
        EXPECT_EQ(opened->categoryTree()->currentName(), "Application");
        // The tree's current name alone would not prove that the page followed it. This button
        // stands on the Application page, so finding it shows that the stack displays the same
        // category.
        EXPECT_NE(childOf<QRadioButton>(opened->pageStack()->currentWidget(), "&No session"), nullptr);
        EXPECT_FALSE(opened->restartNote()->isVisible());
    }

    showPage("Appearance");
    // The note follows the page shown: visible on Appearance, hidden again on Tabs.
    EXPECT_TRUE(dialog->restartNote()->isVisible()) << "the language takes effect after a restart";
    QWidget* widgets = showPage("Tabs");
    EXPECT_FALSE(dialog->restartNote()->isVisible());
    // The dialog still belongs to the editor window here, the last case of the loop. Only after
    // the terminal's dialog is opened can "Widgets" be selected.
    EXPECT_FALSE(dialog->categoryTree()->selectByText("Widgets")) << "an editor window has no such category";
    openDialog("Terminal");
    widgets = showPage("Widgets");
    ASSERT_NE(dynamic_cast<CategoryPage*>(widgets), nullptr);
    // "Widgets" only groups its children "Filer" and "Quick Bar", so its page exists but holds no
    // controls.
    EXPECT_TRUE(widgets->findChildren<QWidget*>().isEmpty());
}

// Changes two fields, the column first and the markers second, and expects one write for each. The
// two Up keys give a single write of 2, not one of 1 and one of 2. The writes come in the order of
// the keys, so "columnMarkerColumns" is announced before "wrapColumn" although it was edited
// later.
TEST_F(SettingDialogTest, NumbersAndTextLandOneSecondAfterTheLastChangeOneWriteEachInKeyOrder)
{
    openDialog("Terminal");
    QWidget* page = showPage("Wrap");
    auto* column = page->findChild<QSpinBox*>();
    // Asks for the program's own LineEdit. A search for QLineEdit would also match the editor
    // inside the spin box.
    auto* markers = page->findChild<LineEdit*>();
    ASSERT_TRUE(column && markers);
    OptionRecorder recorder;
    column->setFocus();
    QTest::keyClick(column, Qt::Key_Up);
    QTest::keyClick(column, Qt::Key_Up);
    // The blanks at both ends are typed on purpose: the stored text is "80, 120", without them,
    // while the blank after the comma stays.
    QTest::keyClicks(markers, " 80, 120 ");
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.keys.isEmpty()) << "nothing before the second is up";

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !recorder.keys.isEmpty(); }));
    // The wait above ends with the first key. Running the event loop a little longer lets the
    // second write arrive, and lets a surplus third one show up in the list.
    TestSupport::spin(50);
    EXPECT_EQ(recorder.keys, (QList<QByteArray>{"terminal.text.columnMarkerColumns", "terminal.text.wrapColumn"}));
    EXPECT_EQ(stored("terminal.text.wrapColumn").toInt(), 2);
    EXPECT_EQ(stored("terminal.text.columnMarkerColumns").toString(), "80, 120");
}

// Closes the dialog straight after the change, well before the delay is over, so the value can
// only be stored because closing writes it. The checks then follow the value outwards: the store,
// the application's timeout, the user file.
TEST_F(SettingDialogTest, ClosingWritesWhatIsPendingAndThenTheUserFile)
{
    openDialog("Terminal");
    QWidget* page = showPage("Security");
    auto* timeout = page->findChild<QSpinBox*>();
    ASSERT_NE(timeout, nullptr);
    // The lowest value is shown as a word. The test then goes to the other end of the range, the
    // largest 32-bit integer.
    EXPECT_EQ(timeout->text(), "Off");
    timeout->setValue(timeout->maximum());
    QPushButton* close = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    EXPECT_EQ(close->text(), "Close");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(stored("application.lockScreenTimeout").toInt(), 2147483647);
    // 2147483647 minutes are 128849018820000 milliseconds, far beyond 32 bits. The cast stands on
    // the first factor so that the multiplication itself is done in 64 bits.
    EXPECT_EQ(superApp()->lockScreenTimeout(), int64_t(2147483647) * 60 * 1000) << "minutes become 64-bit milliseconds";
    EXPECT_TRUE(TestSupport::readFile(userFile()).contains("\"application.lockScreenTimeout\" : 2147483647"));
    // A deferred deletion is not carried out by processEvents, so it is delivered here explicitly.
    // The fixture's QPointer then turns null, which the next check reads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "deleted once closed";
    EXPECT_TRUE(prompts.isEmpty()) << qPrintable(prompts.join('\n'));
}

// The write that goes over the file size limit raises this signal in the
// middle of the disk write: the place to look at the settings lock.
volatile sig_atomic_t lockHeldWhileWriting = -1;
// Stores 1 if the lock is held at the moment of the write and 0 if it is free. The initial -1
// stays when no write hits the limit, so a test that never reached the disk cannot pass for one
// that found the lock free.
void sampleSettingsLock(int)
{
    lockHeldWhileWriting = globalConfig()->configLock().isLocked() ? 1 : 0;
}

// Holds also as root: the file size limit stops every write of the file.
TEST_F(SettingDialogTest, AnUnwritableSettingsFileIsReportedAndNeverWrittenUnderTheSettingsLock)
{
    openDialog("Editor");
    QWidget* page = showPage("Editor");
    QCheckBox* commandMode = childOf<QCheckBox>(page, "Enable &command mode");
    ASSERT_NE(commandMode, nullptr);
    // The click is judged against the state found here, so the test does not depend on the default
    // of the option.
    const bool before = commandMode->isChecked();
    click(commandMode);

    lockHeldWhileWriting = -1;
    // The handler must be in place before the limit is lowered, because the default action of
    // SIGXFSZ ends the process. With a handler, the write fails with an error that the program can
    // report.
    const auto previous = std::signal(SIGXFSZ, sampleSettingsLock);
    rlimit saved = {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, to one byte. The hard limit stays as it was, which is what
    // allows the old soft limit to be restored without special rights.
    small.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Closing starts the write of the user file. The limit holds for the whole process, so it
    // spans this one call and is lifted before anything else writes to a file.
    dialog->reject();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // Exactly one message: the failure is neither swallowed nor reported twice.
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().startsWith("Could not save config file: \n")) << qPrintable(prompts.first());
    EXPECT_EQ(stored("editor.commandModeEnabled").toBool(), !before) << "the store keeps the value";
    EXPECT_FALSE(TestSupport::readFile(userFile()).contains("editor.commandModeEnabled"));
    // Other threads read settings meanwhile: they wait for a copy, never for the disk.
    EXPECT_EQ(lockHeldWhileWriting, 0) << "1: held while writing; -1: no write seen";
}

// Sets stored values first, then checks the item each one selects: the number 50 shows as "Normal"
// and the caret shape 2 as "Rectangle". A name that no item carries, "NoSuchBehavior", shows as
// "Activate the left tab".
TEST_F(SettingDialogTest, CombosShowTheStoredItemAndWriteAPickAtOnce)
{
    superApp()->setOption("tabbar.textElideMode", "ElideRight");
    superApp()->setOption("tabbar.selectionBehaviorOnRemove", "NoSuchBehavior");
    superApp()->setOption("text.fontWeight", 50);
    superApp()->setOption("terminal.text.caretShape", 2);
    openDialog("Terminal");
    const struct {
        const char* page;
        const char* label;
        const char* shown;
    } cases[] = {
        {"Tabs", "Tab text &elide mode:", "Elide right"},
        {"Tabs", "Activate the tab after &closing:", "Activate the left tab"},
        {"Font", "Font &weight:", "Normal"},
        {"Caret", "&Shape:", "Rectangle"},
        {"Line Ending", nullptr, nullptr},
    };
    // Created after the options above are set, so it records only what showing the pages would
    // write.
    OptionRecorder recorder;
    for (const auto& c : cases) {
        QWidget* page = showPage(c.page);
        // The row without a label stands for a page that must not exist in this kit: showPage
        // returns null for it and there is no field to look up.
        if (!c.label) {
            EXPECT_EQ(page, nullptr) << "not in a terminal";
            continue;
        }
        auto* box = fieldOf<QComboBox>(page, c.label);
        ASSERT_NE(box, nullptr) << c.label;
        EXPECT_EQ(box->currentText(), c.shown) << c.label;
    }
    EXPECT_TRUE(recorder.keys.isEmpty()) << "showing writes nothing";

    QWidget* tabs = showPage("Tabs");
    choose(fieldOf<QComboBox>(tabs, "&Middle click:"), "Close tab");
    EXPECT_EQ(stored("tabbar.middleClickAction").toString(), "CloseTab");
    choose(fieldOf<QComboBox>(tabs, "Tab text &elide mode:"), "Elide middle");
    EXPECT_EQ(stored("tabbar.textElideMode").toString(), "ElideMiddle");
    QWidget* caret = showPage("Caret");
    // The text "No" is stored as a boolean, not as the word.
    choose(fieldOf<QComboBox>(caret, "&Blink:"), "No");
    EXPECT_EQ(stored("terminal.text.caretBlink"), QVariant(false));

    QWidget* mouse = showPage("Mouse Tracking");
    click(childOf<QCheckBox>(mouse, "&Wheel event"));
    EXPECT_EQ(stored("terminal.mouseTracking.wheel"), QVariant(false));
}

// The same page text.wrapMode serves both kits but is stored once per kit, so a pick in the
// terminal leaves the editor's value alone. The font size has one key for all kits.
TEST_F(SettingDialogTest, TextKeysBelongToTheKitExceptTheSharedOnes)
{
    // A known value for the other kit, different from the 2 picked below, so that a write to the
    // wrong key would be noticed.
    superApp()->setOption("editor.text.wrapMode", 0);
    openDialog("Terminal");
    QWidget* wrap = showPage("Wrap");
    choose(fieldOf<QComboBox>(wrap, "Wrap &mode:"), "Wrap by word");
    EXPECT_EQ(stored("terminal.text.wrapMode").toInt(), 2);
    EXPECT_EQ(stored("editor.text.wrapMode").toInt(), 0);

    QWidget* font = showPage("Font");
    auto* size = fieldOf<QSpinBox>(font, "Font &size:");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->suffix(), " pixels");
    size->setValue(17);
    // The size is a number field and still waits for its delay; closing the dialog stores it at
    // once.
    dialog->reject();
    EXPECT_EQ(stored("text.fontSize").toInt(), 17);
    EXPECT_FALSE(stored("terminal.text.fontSize").isValid() && stored("terminal.text.fontSize").toInt() != 17);
}

TEST_F(SettingDialogTest, PreferringThemeFontsDisablesTheFontControls)
{
    openDialog("Editor");
    QWidget* page = showPage("Font");
    QCheckBox* themeFonts = childOf<QCheckBox>(page, "&Prefer theme fonts");
    ASSERT_NE(themeFonts, nullptr);
    const QList<QComboBox*> boxes = page->findChildren<QComboBox*>();
    ASSERT_EQ(boxes.size(), 5);
    // Counts afresh on each call: one size field plus five boxes, so the result runs from 0 to 6.
    // A control forgotten by the switch gives a number in between.
    auto enabledCount = [&] {
        int enabled = page->findChild<QSpinBox*>()->isEnabled() ? 1 : 0;
        for (QComboBox* box : boxes)
            enabled += box->isEnabled() ? 1 : 0;
        return enabled;
    };
    // Zero because theme fonts are preferred on a fresh profile. The click turns that off, and all
    // six controls become usable.
    EXPECT_EQ(enabledCount(), 0);
    click(themeFonts);
    EXPECT_EQ(enabledCount(), 6);
    EXPECT_EQ(stored("text.preferThemeFonts"), QVariant(false));

    choose(fieldOf<QComboBox>(page, "Font family &1:"), QString());
    // Picking the empty item stores an empty string as the family.
    EXPECT_EQ(stored("text.fontFamily1"), QVariant(QString()));
}

// Pushes each field below its range and reads back what it does. The number -100 is under all the
// minimums listed, so the box stops at its own minimum and shows either a special word or the
// plain number: the window opacity stops at 0.1 and reads "Transparent", the zoom level stops at
// -16 and reads "-16".
TEST_F(SettingDialogTest, SpecialValuesAndRangesOfTheNumberFields)
{
    openDialog("Terminal");
    const struct {
        const char* page;
        const char* label;
        double minimum;
        double maximum;
        const char* atMinimum;
    } cases[] = {
        {"Appearance", "&Window opacity:", 0.1, 1.0, "Transparent"},
        {"Tabs", "Activate the tab after &hovering:", 0, 60, "Never"},
        {"Text", "&Line spacing:", 0, 2, "Automatic"},
        {"Caret", "&Period:", 0, 1, "Fast"},
        {"Caret", "&Width:", 0, 5, "Hidden"},
    };
    for (const auto& c : cases) {
        auto* box = fieldOf<QDoubleSpinBox>(showPage(c.page), c.label);
        ASSERT_NE(box, nullptr) << c.label;
        // 0.5 lies within all five ranges and differs from their minimums, so the next call is a
        // real change even if the box already stood at its minimum.
        box->setValue(0.5);
        box->setValue(-100);
        EXPECT_EQ(box->text(), c.atMinimum) << c.label;
        EXPECT_DOUBLE_EQ(box->minimum(), c.minimum) << c.label;
        EXPECT_DOUBLE_EQ(box->maximum(), c.maximum) << c.label;
    }
    const struct {
        const char* page;
        const char* label;
        int minimum;
        int maximum;
        const char* atMinimum;
    } integers[] = {
        {"Tabs", "Tab &thumbnail ratio:", 0, 100, "Zero"},
        {"Text", "&Zoom level:", -16, 64, "-16"},
        {"Binary", "Binary &base:", 2, 36, "2"},
        {"Binary", "Binary &grouped characters:", 1, 8, "1"},
        {"Wrap", "Wrap &column:", 0, 10000, "Window edge"},
    };
    for (const auto& c : integers) {
        auto* box = fieldOf<QSpinBox>(showPage(c.page), c.label);
        ASSERT_NE(box, nullptr) << c.label;
        box->setValue(-100);
        EXPECT_EQ(box->text(), c.atMinimum) << c.label;
        EXPECT_EQ(box->minimum(), c.minimum) << c.label;
        EXPECT_EQ(box->maximum(), c.maximum) << c.label;
    }
    dialog->reject();
    // The lowest values are stored as numbers; the words exist only in the display.
    EXPECT_DOUBLE_EQ(stored("application.windowOpacity").toDouble(), 0.1);
    EXPECT_EQ(stored("text.zoomFactor").toInt(), -16);
}

// Follows one setting through its whole life: shown from the store, picked anew, cleared, switched
// off by another startup choice and on again. The four sessions cover a group, no group and a
// missing uuid; the one without a uuid cannot be referred to and does not appear in the list.
TEST_F(SettingDialogTest, StartupChoiceAndSessionsOfTheApplicationPage)
{
    const struct {
        const char* uuid;
        const char* label;
        const char* group;
    } sessions[] = {
        {"{6a1f0c3e-0000-4000-8000-000000000001}", "zeta", ""},
        {"{6a1f0c3e-0000-4000-8000-000000000002}", "alpha", "Work"},
        {"", "no uuid", ""},
        {"{6a1f0c3e-0000-4000-8000-000000000003}", "beta", ""},
    };
    CTerminalConfig* store = CTerminalConfig::instance();
    for (const auto& s : sessions) {
        Json::Value session(Json::objectValue);
        session["session.uuid"] = s.uuid;
        session["session.label"] = s.label;
        session["session.group"] = s.group;
        store->appendSession(session);
    }
    superApp()->setOption("terminal.startupSessions", "SpecificSessions");
    // A reference is the uuid and the label joined by a comma. The first one names "beta", which
    // is in the store. The second has a uuid that none of the sessions carries, so its box is
    // empty and its key is removed.
    superApp()->setOption("terminal.startupSession1", QStringLiteral("%1,beta").arg(sessions[3].uuid));
    superApp()->setOption("terminal.startupSession2", "{6a1f0c3e-0000-4000-8000-0000000000ff},gone");

    openDialog("Terminal");
    QWidget* page = dialog->pageStack()->currentWidget();
    QCoreApplication::processEvents();
    auto* first = fieldOf<QComboBox>(page, "Session &1:");
    auto* second = fieldOf<QComboBox>(page, "Session &2:");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->currentText(), "beta");
    // The sessions are read when a box opens; the box keeps its choice.
    first->showPopup();
    first->hidePopup();
    QStringList items;
    for (int i = 0; i < first->count(); ++i)
        items << first->itemText(i);
    // The empty item comes first and means no session. A session in a group is listed as "group /
    // label".
    EXPECT_EQ(items, (QStringList{"", "Work / alpha", "beta", "zeta"}));
    EXPECT_EQ(first->currentText(), "beta");
    EXPECT_EQ(second->currentText(), "");
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(stored("terminal.startupSession2").isValid()) << "a session that is gone is forgotten";

    choose(first, "Work / alpha");
    EXPECT_EQ(stored("terminal.startupSession1").toString(), QStringLiteral("%1,Work / alpha").arg(sessions[1].uuid));
    choose(first, "");
    // Picking the empty item removes the key altogether instead of storing an empty reference.
    EXPECT_FALSE(stored("terminal.startupSession1").isValid());

    QTest::mouseClick(childOf<QRadioButton>(page, "&Last sessions"), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(stored("terminal.startupSessions").toString(), "LastSessions");
    // The session boxes follow the radio buttons: off with "Last sessions", on again with the
    // specific choice.
    EXPECT_FALSE(first->isEnabled());
    QTest::mouseClick(childOf<QRadioButton>(page, "A &specific session or set of sessions"), Qt::LeftButton,
                      Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(stored("terminal.startupSessions").toString(), "SpecificSessions");
    EXPECT_TRUE(first->isEnabled());

    // The editor kit opens no sessions at start: a stored choice of them shows as none.
    superApp()->setOption("editor.startupSessions", "SpecificSessions");
    openDialog("Editor");
    page = dialog->pageStack()->currentWidget();
    // The search covers the whole dialog, not just the page: the button exists in the editor's
    // dialog too but must not be visible there.
    QRadioButton* specific = childOf<QRadioButton>(dialog, "A &specific session or set of sessions");
    ASSERT_NE(specific, nullptr);
    EXPECT_FALSE(specific->isVisible());
    EXPECT_EQ(fieldOf<QComboBox>(page, "Session &1:"), nullptr);
    for (const char* shown : {"&No session", "&Last sessions"})
        EXPECT_FALSE(childOf<QRadioButton>(page, shown)->isChecked()) << shown;

    // The sessions went into the shared store, which the fixture does not own, so the test takes
    // them out again for the tests that follow.
    for (const auto& s : sessions)
        store->removeSession(s.uuid);
}

// At twice the scale a small screen cannot show a page whole at the dialog's
// smallest size: the page scrolls, and its rows keep their height instead of
// standing on each other (the Terminal kit's "Session 1" to "Session 4").
TEST(SettingDialogAtScale, PagesScrollRatherThanSqueezeTheirRows)
{
    // Qt fixes its scale when the application starts, so the check cannot switch it here and runs
    // in a process of its own.
    const TestSupport::ScaledRun run = TestSupport::runAtScale(QStringLiteral("SettingDialogScaled.*"), "2");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // An exit code of 0 is not enough: a run in which the test was skipped, or the filter matched
    // nothing, also ends with 0. The count proves that one test ran and passed.
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

// A suite of its own, so that the filter "SettingDialogScaled.*" picks this test and leaves out
// the others.
class SettingDialogScaled : public SettingDialogFixture {};

TEST_F(SettingDialogScaled, SessionRowsStandApartAtTheSmallestSize)
{
    if (!TestSupport::runsAtScale("2"))
        GTEST_SKIP() << "started at scale 2 by SettingDialogAtScale";
    ASSERT_NE(openDialog("Terminal"), nullptr);
    QWidget* page = showPage(QStringLiteral("Application"));
    ASSERT_NE(page, nullptr);
    // The smallest size the dialog permits is where rows would be squeezed first. The events
    // processed next let the layout settle before anything is measured.
    dialog->resize(dialog->minimumSize());
    QCoreApplication::processEvents();
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->height(), screen.height());
    std::vector<QComboBox*> rows;
    for (const char* label : {"Session &1:", "Session &2:", "Session &3:", "Session &4:"}) {
        rows.push_back(fieldOf<QComboBox>(page, QString::fromLatin1(label)));
        ASSERT_NE(rows.back(), nullptr) << label;
        EXPECT_GE(rows.back()->height(), rows.back()->minimumSizeHint().height()) << label;
    }
    // Compares the bottom edge of each row with the top edge of the next, both in page
    // coordinates, because the boxes may sit in different parents. Equal edges pass: rows may
    // touch but not overlap. Writing i + 1 < size() instead of subtracting keeps the unsigned
    // bound from wrapping.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_LE(rows[i]->mapTo(page, QPoint(0, rows[i]->height())).y(), rows[i + 1]->mapTo(page, QPoint(0, 0)).y())
            << "rows " << i + 1 << " and " << i + 2 << " overlap";
}

} // namespace test_SettingDialogTest
