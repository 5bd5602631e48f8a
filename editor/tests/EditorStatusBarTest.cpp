// The editor's status bar as the program ships it: the caret's line and
// column, the encoding and the line ends of the active tab, as the view has
// them, following the tab that is active.
#include "ShippedEditorWindow.h"

#include "widgets/StatusBar.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>

namespace test_EditorStatusBarTest {

class EditorStatusBarTest : public ShippedEditorWindow {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }

    // The shown texts of the caret, encoding and line-end items, "-" for a hidden one.
    QStringList shown() const
    {
        QCoreApplication::processEvents();
        QStringList texts;
        for (const char* tip : {"Caret Line and Column", "Encoding", "Line Ends"}) {
            QString text = QStringLiteral("?");
            for (QLabel* label : window_->kitStatusBar()->findChildren<QLabel*>()) {
                if (label->toolTip() == QLatin1String(tip))
                    text = label->isVisibleTo(window_->kitStatusBar()) ? label->text() : QStringLiteral("-");
            }
            texts.append(text);
        }
        return texts;
    }

    // The first and last columns of the label, in the status bar's
    // coordinates, where its text leaves ink.
    static std::pair<int, int> inkColumns(QLabel* label)
    {
        const QImage image = label->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) != background) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        const int dpr = std::max(1, int(image.devicePixelRatio()));
        return {label->x() + first / dpr, label->x() + last / dpr};
    }

    QTemporaryDir folder_;
};

TEST_F(EditorStatusBarTest, ItShowsTheCaretEncodingAndLineEndsOfTheActiveTab)
{
    ASSERT_TRUE(TestSupport::waitUntil([this] { return shown().size() == 3 && !shown().contains("?"); }));
    EXPECT_EQ(shown(), (QStringList{"-", "-", "-"})) << "no tab";

    TextEdit* crlf = openFocused(write("crlf.txt", "hello\r\nworld\r\n"));
    ASSERT_NE(crlf, nullptr);
    crlf->setSelection(10);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return shown() == QStringList{"Ln 2, Col 4", crlf->encoding(), "CRLF"}; }))
        << shown().join(" | ").toStdString();
    EXPECT_EQ(crlf->encoding(), "UTF-8");

    TextEdit* lf = openFocused(write("lf.txt", "caf\xc3\xa9\n\tx\n"));
    ASSERT_NE(lf, nullptr);
    lf->setSelection(7);
    // The column counts a tab as the view lays it out.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return shown() == QStringList{"Ln 2, Col 5", lf->encoding(), "LF"}; }))
        << shown().join(" | ").toStdString();

    lf->setEol(Tovik::CR);
    EXPECT_EQ(shown().at(2), "CR");
    window_->activateView(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return shown() == QStringList{"Ln 2, Col 4", "UTF-8", "CRLF"}; }))
        << shown().join(" | ").toStdString();

    TextEdit* bytes = openFocused(write("bytes.bin", QByteArray("\x00\x01\x02\xff\r\n", 6).repeated(100)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return shown().mid(1) == QStringList{"Hexadecimal", "-"}; }))
        << shown().join(" | ").toStdString();

    window_->closeAllViews();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return shown() == QStringList{"-", "-", "-"}; }))
        << shown().join(" | ").toStdString();
}

TEST_F(EditorStatusBarTest, ItsItemsStandApartByMoreThanABlank)
{
    TextEdit* edit = openFocused(write("crlf.txt", "hello\r\nworld\r\n"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown() == QStringList{"Ln 1, Col 1", "UTF-8", "CRLF"}; }))
        << shown().join(" | ").toStdString();
    QList<QLabel*> labels;
    for (QLabel* label : window_->kitStatusBar()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window_->kitStatusBar()) && shown().contains(label->text()))
            labels.append(label);
    }
    ASSERT_EQ(labels.size(), 3);
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    // "Ln 1, Col 1" holds blanks itself: items closer than two of them read as one.
    const int blank = labels.first()->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    for (int i = 1; i < labels.size(); ++i) {
        const int gap = inkColumns(labels[i]).first - inkColumns(labels[i - 1]).second;
        EXPECT_GE(gap, 2 * blank) << labels[i - 1]->text().toStdString() << " | " << labels[i]->text().toStdString();
    }
}

} // namespace test_EditorStatusBarTest
