/*
 * Checks how the serial pages of the session dialog fill in, show and store their settings. A
 * dialog test first fixes the list of ports through a replaceable lister, then opens the dialog,
 * works its combo boxes as a user would, and compares the result with the dialog's session JSON.
 * The lister has to be in place before open(), and turn() runs before values are read that the
 * dialog fills in later. The port scan itself is tested apart from the dialog, on a temporary
 * directory tree.
 */
#include "SessionDialogFixture.h"

#include "dialogs/session/SerialPorts.h"
#include "testing/TestSupport.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace test_SessionDialogSerialTest {

class SessionDialogSerialTest : public SessionDialogFixture {
protected:
    // The lister outlives the fixture object, so it is reset here; otherwise the ports of one test
    // would show up in the next. A destructor also runs after a failed ASSERT.
    ~SessionDialogSerialTest() override { SerialPorts::setLister({}); }

    void givePorts(const QStringList& ports)
    {
        // The lambda holds its own copy of the list, because it is called long after the caller's
        // temporary is gone.
        SerialPorts::setLister([ports] { return ports; });
    }
    // The port combo of the serial session page (its first combo).
    ComboBox* portCombo() const
    {
        // Relies on the page giving its initial focus to the port combo; if another kind of widget
        // had it, the cast would yield null.
        CategoryPage* page = dialog_->pageFor(SessionDialog::Serial, QStringLiteral("Session"));
        return qobject_cast<ComboBox*>(page->initialFocusWidget());
    }
    QList<ComboBox*> protocolCombos()
    {
        // The tests address the result by position: 0 is the baud rate, 1 the data bits and 3 the
        // stop bits. A combo added between them shifts these indexes.
        CategoryPage* page = dialog_->pageFor(SessionDialog::Serial, QStringLiteral("Protocol"));
        turn();
        return page->findChildren<ComboBox*>();
    }
    bool okEnabled() const { return dialog_->buttonBox->button(QDialogButtonBox::Ok)->isEnabled(); }
    // The fallback text tells a missing key from one stored as an empty string.
    std::string text(const char* key) const { return dialog_->session.get(key, "<absent>").asString(); }
};

TEST_F(SessionDialogSerialTest, PortsAreTheSerialLinesOfTheMachineInNaturalOrder)
{
    // Empty files in a temporary tree stand for the devices, so the result does not depend on the
    // machine running the test.
    QTemporaryDir root;
    QDir(root.path()).mkpath("dev");
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB10", "ttyUSB2", "ttyACM0", "tty1", "null"})
        TestSupport::writeFile(root.filePath(QStringLiteral("dev/") + name), "");
    // Two ttyS entries differ in their type file alone: the one reading 4 is listed, the one
    // reading 0 is left out. The USB and ACM ports have no entry here and are listed all the same.
    for (const auto& [name, type] : {std::pair<const char*, const char*>{"ttyS0", "4\n"}, {"ttyS1", "0\n"}}) {
        QDir(root.path()).mkpath(QStringLiteral("sys/") + name);
        TestSupport::writeFile(root.filePath(QStringLiteral("sys/%1/type").arg(name)), type);
    }
    const QString dev = root.filePath("dev") + '/';
    // Numbers compare by value, so ttyUSB2 precedes ttyUSB10, where a plain string sort would put
    // "10" first. tty1 and null are no serial lines and drop out.
    EXPECT_EQ(SerialPorts::scan(root.filePath("dev"), root.filePath("sys")),
              (QStringList{dev + "ttyACM0", dev + "ttyS0", dev + "ttyUSB2", dev + "ttyUSB10"}));
}

TEST_F(SessionDialogSerialTest, ANewSessionTakesTheFirstPortAndWritesTheLineDefaultsItShows)
{
    givePorts({"/dev/ttyUSB0", "/dev/ttyUSB1"});
    open();
    dialog_->showProtocol(SessionDialog::Serial);
    turn();
    // The first port is stored without any click, which is why OK is enabled at once.
    EXPECT_EQ(text("serial.target"), "/dev/ttyUSB0");
    EXPECT_EQ(text("session.dataType"), "binary");
    EXPECT_TRUE(okEnabled());

    const QList<ComboBox*> combos = protocolCombos();
    ASSERT_EQ(combos.size(), 5);
    QStringList shown;
    for (ComboBox* combo : combos)
        shown << combo->currentText();
    EXPECT_EQ(shown, (QStringList{"9600", "8", "None", "1", "None"}));
    // Json::Value compares types too: baud rate and stop bits are stored as numbers, but data bits
    // as the string "8".
    EXPECT_EQ(dialog_->session["serial.baudRate"], Json::Value(9600));
    EXPECT_EQ(dialog_->session["serial.dataBits"], Json::Value("8"));
    EXPECT_EQ(dialog_->session["serial.parity"], Json::Value("None"));
    EXPECT_EQ(dialog_->session["serial.stopBits"], Json::Value(1));
    EXPECT_EQ(dialog_->session["serial.flowControl"], Json::Value("None"));

    // setCurrentIndex() does not emit activated(), the signal of a user's choice, so the test
    // emits it itself.
    combos[3]->setCurrentIndex(1);
    Q_EMIT combos[3]->activated(1);
    EXPECT_EQ(dialog_->session["serial.stopBits"], Json::Value(3)) << "one and a half stop bits are 3";
    combos[1]->setCurrentIndex(2);
    Q_EMIT combos[1]->activated(2);
    EXPECT_EQ(dialog_->session["serial.dataBits"], Json::Value("7"));
}

TEST_F(SessionDialogSerialTest, WithoutPortsAPathIsTypedAfterCustom)
{
    givePorts({});
    open();
    dialog_->showProtocol(SessionDialog::Serial);
    turn();
    ComboBox* port = portCombo();
    // The one entry left is the custom one. It is not selected by itself (index -1), so no target
    // is written and OK stays off.
    ASSERT_EQ(port->count(), 1);
    EXPECT_EQ(port->currentIndex(), -1);
    EXPECT_EQ(text("serial.target"), "<absent>");
    EXPECT_FALSE(okEnabled());
    // Choosing the custom entry turns the combo into an empty edit field; OK waits until a path is
    // typed.
    port->setCurrentIndex(0);
    Q_EMIT port->activated(0);
    turn();
    ASSERT_TRUE(port->isEditable());
    EXPECT_EQ(port->currentText(), "");
    EXPECT_FALSE(okEnabled());
    QTest::keyClicks(port->lineEdit(), "/dev/pts/7");
    turn();
    EXPECT_EQ(text("serial.target"), "/dev/pts/7");
    EXPECT_TRUE(okEnabled());
}

TEST_F(SessionDialogSerialTest, APathTypedIntoThePortFieldSticks)
{
    givePorts({"/dev/ttyUSB0"});
    open();
    dialog_->showProtocol(SessionDialog::Serial);
    turn();
    ComboBox* port = portCombo();
    EXPECT_EQ(text("serial.target"), "/dev/ttyUSB0");
    port->setFocus();
    // Ctrl+A selects the path already shown, so the typed one replaces it instead of being added
    // to it.
    QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(port, "/dev/ttyACM3");
    turn();
    EXPECT_EQ(port->currentText(), "/dev/ttyACM3");
    EXPECT_EQ(text("serial.target"), "/dev/ttyACM3");
    EXPECT_TRUE(okEnabled());
}

TEST_F(SessionDialogSerialTest, TextIsReadAsUtf8UnlessTheSessionSaysOtherwise)
{
    // The rows of the Session page: data type and character set.
    const auto combos = [this] {
        // Looked up anew on each call, because the test opens the dialog twice and needs the
        // fields of the current one.
        CategoryPage* page = dialog_->pageFor(SessionDialog::Serial, QStringLiteral("Session"));
        return std::make_pair(field<ComboBox>(page, "&Data:"), field<ComboBox>(page, "&Charset:"));
    };
    const auto chooseText = [](ComboBox* dataType) {
        const int index = dataType->findText("text");
        dataType->setCurrentIndex(index);
        Q_EMIT dataType->activated(index);
    };
    givePorts({"/dev/ttyUSB0"});
    open();
    dialog_->showProtocol(SessionDialog::Serial);
    turn();
    auto [dataType, charset] = combos();
    ASSERT_TRUE(dataType && charset);
    EXPECT_EQ(text("session.dataType"), "binary");
    // The character set is already stored while the data type is still binary, so switching to
    // text must leave it alone.
    EXPECT_EQ(text("session.charset"), "UTF-8");
    chooseText(dataType);
    EXPECT_TRUE(charset->isEnabled());
    EXPECT_EQ(charset->currentText(), "UTF-8");
    EXPECT_EQ(text("session.charset"), "UTF-8");

    // A stored session keeps its own.
    open(parse(R"({"session.protocol": "Serial", "session.target": "/dev/ttyUSB0", "session.dataType": "binary",
                   "session.charset": "ISO-8859-1"})"));
    turn();
    std::tie(dataType, charset) = combos();
    // The same switch to text must not put the default UTF-8 over the stored ISO-8859-1.
    chooseText(dataType);
    EXPECT_EQ(charset->currentText(), "ISO-8859-1");
    EXPECT_EQ(text("session.charset"), "ISO-8859-1");
}

TEST_F(SessionDialogSerialTest, StoredValuesOutsideTheListsAreShownEditableAndKept)
{
    givePorts({"/dev/ttyS0"});
    // COM9 is not among the given ports and 250000 is not a listed rate. The target is stored as
    // session.target but read from the open dialog as serial.target.
    open(parse(R"({"session.protocol": "Serial", "session.target": "COM9", "serial.baudRate": 250000,
                   "serial.stopBits": 3, "session.dataType": "text"})"));
    EXPECT_TRUE(portCombo()->isEditable());
    EXPECT_EQ(portCombo()->currentText(), "COM9");
    EXPECT_EQ(text("serial.target"), "COM9");

    const QList<ComboBox*> combos = protocolCombos();
    ComboBox* baud = combos[0];
    EXPECT_TRUE(baud->isEditable());
    EXPECT_EQ(baud->currentText(), "250000");
    // The way back of the stop bit mapping: a stored 3 is shown as 1.5.
    EXPECT_EQ(combos[3]->currentText(), "1.5");
    // The last row is the custom entry; choosing it empties the field for typing.
    baud->setCurrentIndex(baud->count() - 1);
    Q_EMIT baud->activated(baud->count() - 1);
    EXPECT_EQ(baud->currentText(), "");
    QTest::keyClicks(baud->lineEdit(), "31a250");
    EXPECT_EQ(baud->currentText(), "31250") << "only digits";
    // A typed rate is stored as a string, unlike the number 9600 that a new session gets.
    EXPECT_EQ(dialog_->session["serial.baudRate"], Json::Value("31250"));
}

} // namespace test_SessionDialogSerialTest
