/*
 * Checks the widget helpers on real Qt objects: a dialog sized from the primary screen, a nested
 * layout emptied, URLs reduced to local paths, and tool tip text rendered back to what a reader
 * sees. The tests share no state, and each builds its own widgets, folder or strings.
 */
#include "app/WidgetUtils.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>

namespace test_WidgetUtilsTest {

TEST(WidgetUtils, MinimumSizeFollowsTheScreen)
{
    QDialog dialog;
    dialog.setMinimumHeight(33);
    // A share of 0 leaves that dimension alone, so the height of 33 set before the call survives.
    // The width is cut to a whole number: 1365 available pixels give 682.
    setMinimumSizeByScreen(&dialog, 0.5, 0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dialog.minimumWidth(), int(0.5 * available.width()));
    EXPECT_EQ(dialog.minimumHeight(), 33);
    EXPECT_TRUE(dialog.isSizeGripEnabled());
}

TEST(WidgetUtils, ClearLayoutDeletesWidgetsAtTheNextTurn)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // A QPointer turns null when its object is destroyed, so the checks below can ask about
    // deleted widgets without touching freed memory.
    QPointer<QPushButton> button = new QPushButton("b");
    layout->addWidget(button);
    auto* nested = new QHBoxLayout;
    QPointer<QLabel> label = new QLabel("l");
    nested->addWidget(label);
    layout->addLayout(nested);

    clearLayout(layout, true);
    EXPECT_EQ(layout->count(), 0);
    // The button has left the layout but still exists, as its deletion waits for the event loop
    // that spin runs.
    EXPECT_FALSE(button.isNull());
    TestSupport::spin(10);
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(label.isNull());
}

TEST(WidgetUtils, LocalFilesFromUrls)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    TestSupport::writeFile(file, "x");
    // One URL of each kind: the web address and the missing file drop out either way, and the
    // folder passes only with true.
    const QList<QUrl> urls{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.path()),
                           QUrl("https://example.org/a.txt"), QUrl::fromLocalFile(dir.filePath("missing"))};
    EXPECT_EQ(localFilesFromUrls(urls, false), QStringList{file});
    EXPECT_EQ(localFilesFromUrls(urls, true), (QStringList{file, dir.path()}));
}

TEST(WidgetUtils, PlainToolTipShowsTheTextAsItStands)
{
    // What a tool tip shows: rich text when it looks like markup, else the
    // text itself.
    const auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    const char* const texts[] = {
        "Group Left",
        "<img src=\"/tmp/fifo\">",
        "<b>host</b> said so",
        "a &lt; b",
        "[2024-01-01 10:00:00] <i>x</i> & y",
        "two\nlines <br>",
    };
    for (const char* text : texts) {
        const QString tip = plainToolTip(QString::fromUtf8(text));
        EXPECT_EQ(shown(tip), QString::fromUtf8(text)) << text;
        EXPECT_FALSE(tip.contains(QLatin1String("<img"))) << text;
    }
    EXPECT_EQ(plainToolTip("Group Left"), "Group Left") << "a text that passes for plain stays as it is";
}

} // namespace test_WidgetUtilsTest
