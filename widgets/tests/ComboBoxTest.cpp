/*
 * Checks two combo box classes. The first test switches a ComboBox between editable and not, and
 * watches which line edit it has at each step. The second fills its expectations from the
 * machine's font database, so it needs at least one fixed-pitch and one proportional public family
 * installed.
 */
#include "widgets/ComboBox.h"
#include "widgets/FontComboBox.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

namespace test_ComboBoxTest {

TEST(ComboBoxTest, EditableSwitchKeepsAWorkingLineEdit)
{
    ComboBox box;
    EXPECT_EQ(box.view(), box.listWidget());
    EXPECT_EQ(box.model(), box.listWidget()->model());
    box.addItems({"one", "two"});

    box.setEditable(true);
    // The QPointer turns null once the line edit is destroyed, which is how the check after
    // switching back sees that it is gone.
    QPointer<QLineEdit> first = box.lineEdit();
    ASSERT_TRUE(first);
    // Asking for editable again must keep the same line edit, so that a pointer a caller holds
    // stays good.
    box.setEditable(true);
    EXPECT_EQ(box.lineEdit(), first.data());

    box.setEditable(false);
    EXPECT_FALSE(first);
    EXPECT_EQ(box.lineEdit(), nullptr);
    QApplication::processEvents();

    box.setEditable(true);
    ASSERT_NE(box.lineEdit(), nullptr);
    box.lineEdit()->setText("three");
    EXPECT_EQ(box.currentText(), "three");
}

TEST(ComboBoxTest, FontListMarksMonospacedFamilies)
{
    FontComboBox box;
    QFontDatabase database;
    int publicFamilies = 0;
    QString fixed;
    QString proportional;
    for (const QString& family : database.families()) {
        if (database.isPrivateFamily(family))
            continue;
        ++publicFamilies;
        if (database.isFixedPitch(family, QString()))
            fixed = fixed.isEmpty() ? family : fixed;
        else
            proportional = proportional.isEmpty() ? family : proportional;
    }
    // One row more than the public families: row 0 is a blank entry with no text and no data.
    EXPECT_EQ(box.count(), publicFamilies + 1);
    EXPECT_TRUE(box.itemText(0).isEmpty());
    EXPECT_FALSE(box.itemData(0).isValid());
    ASSERT_FALSE(fixed.isEmpty());
    ASSERT_FALSE(proportional.isEmpty());

    struct Case {
        QString family;
        // The null family stands for the blank row, which must not be bold.
        bool bold;
    } cases[] = {{fixed, true}, {proportional, false}, {QString(), false}};
    for (const Case& c : cases) {
        box.setCurrentIndex(box.findText(c.family));
        box.updateFonts();
        EXPECT_EQ(box.font().bold(), c.bold) << c.family.toStdString();
        EXPECT_TRUE(box.itemData(box.findText(fixed), Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(box.itemData(box.findText(proportional), Qt::FontRole).value<QFont>().bold());
    }
}

} // namespace test_ComboBoxTest
