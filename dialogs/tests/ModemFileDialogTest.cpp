/*
 * Checks how the file dialog for modem transfers turns its controls into command-line options, and
 * which controls and file modes it offers for a protocol and direction. Each dialog is built for
 * one such pair, and the accessor of a control that does not apply may return null.
 */
#include "dialogs/ModemFileDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace test_ModemFileDialogTest {

namespace {

// Gives -1 when the box has no entry for the option, which the second test uses to show that one
// is missing.
int indexOfOption(QComboBox* box, const QString& option)
{
    return box->findData(option);
}

} // namespace

TEST(ModemFileDialog, ControlsBecomeTheModemOptions)
{
    // Null leaves a control at its default, while an empty policy picks the entry that adds no
    // option. For a ZModem upload null gives "-y" and "" gives nothing. A padding of "1b" comes
    // out in upper case as "--padding 1B".
    const struct {
        Tovik::ModemType type;
        Tovik::TransmitType direction;
        const char* padding;    // null: leave
        bool clearTrim;
        const char* policy;     // null: leave
        QStringList expected;
    } cases[] = {
        {Tovik::XModem, Tovik::Upload, nullptr, false, nullptr, {"-X"}},
        {Tovik::XModem, Tovik::Upload, "1b", false, nullptr, {"-X", "--padding 1B"}},
        {Tovik::XModem, Tovik::Download, nullptr, false, nullptr, {"-X", "--trimPadding"}},
        {Tovik::XModem, Tovik::Download, nullptr, true, nullptr, {"-X"}},
        {Tovik::YModem, Tovik::Upload, nullptr, false, nullptr, {"--ymodem"}},
        {Tovik::YModem, Tovik::Download, nullptr, false, "-E", {"--ymodem", "-E"}},
        {Tovik::ZModem, Tovik::Upload, nullptr, false, "", {}},
        {Tovik::ZModem, Tovik::Upload, nullptr, false, "-r", {"-r"}},
        {Tovik::ZModem, Tovik::Upload, nullptr, false, nullptr, {"-y"}},
        {Tovik::ZModem, Tovik::Download, nullptr, false, nullptr, {}},
    };
    for (const auto& c : cases) {
        ModemFileDialog dialog(c.type, c.direction, nullptr);
        if (c.padding) {
            // insert() replaces the selection and validates the result as typing does, which
            // setText() would skip.
            dialog.paddingField()->selectAll();
            dialog.paddingField()->insert(c.padding);
        }
        if (c.clearTrim)
            dialog.trimBox()->setChecked(false);
        if (c.policy)
            dialog.existsPolicy()->setCurrentIndex(indexOfOption(dialog.existsPolicy(), c.policy));
        EXPECT_EQ(dialog.arguments(), c.expected) << c.type << c.direction;
    }
}

TEST(ModemFileDialog, OffersWhatTheProtocolAndDirectionAllow)
{
    ModemFileDialog ySending(Tovik::YModem, Tovik::Upload, nullptr);
    // When sending with YModem there is no policy box at all, so code using it must check for
    // null.
    EXPECT_EQ(ySending.existsPolicy(), nullptr);
    EXPECT_EQ(ySending.fileMode(), QFileDialog::ExistingFiles);

    ModemFileDialog yReceiving(Tovik::YModem, Tovik::Download, nullptr);
    EXPECT_EQ(yReceiving.existsPolicy()->count(), 5);
    EXPECT_EQ(indexOfOption(yReceiving.existsPolicy(), "-+"), -1);
    EXPECT_FALSE(yReceiving.useAsDefault());
    EXPECT_TRUE(yReceiving.openFolder());
    // YModem sends the file names along, so the user picks only a folder. XModem sends none, so
    // the last case below expects a mode in which a new file can be named.
    EXPECT_EQ(yReceiving.fileMode(), QFileDialog::Directory);

    ModemFileDialog zSending(Tovik::ZModem, Tovik::Upload, nullptr);
    EXPECT_EQ(zSending.existsPolicy()->count(), 7);
    EXPECT_FALSE(zSending.openFolder()) << "no such box when sending";

    ModemFileDialog xReceiving(Tovik::XModem, Tovik::Download, nullptr);
    EXPECT_EQ(xReceiving.fileMode(), QFileDialog::AnyFile);
}

} // namespace test_ModemFileDialogTest
