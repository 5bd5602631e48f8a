// The filer's mouse handling on a real X server under a window manager,
// driven by xdotool as a person's hand: a crumb of the address bar opens its
// menu on a click and a chosen entry opens; in the file view a double-click
// enters a folder, while two clicks further apart than the double-click time
// do not, and a rename editor takes no keys meant for a menu or dialog. On
// a machine without a display the runner test at the bottom starts this
// binary again under xvfb-run.

#include "app/AbstractKitWindow.h"
#include "filer/AddressBar.h"
#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "kit/KitAddressBar.h"
#include "kit/KitMenuBuilder.h"
#include "kit/tests/KitFixture.h"
#include "testing/TestSupport.h"
#include "testing/TestWindowManager.h"
#include "transfer/LocalTransfer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace test_FilerUnderXTest {

::testing::Environment* const windowManager =
    ::testing::AddGlobalTestEnvironment(TestSupport::newWindowManagerEnvironment());

// Not xdotool's synced move: it waits for ever when the pointer is already
// there. The server's pointer position is asked instead.
bool moveTo(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())})
        && TestSupport::waitUntil([global] { return QCursor::pos() == global; }, 5000);
}

bool click(int count = 1)
{
    return TestSupport::xdotool({"click", "--repeat", QString::number(count), "--delay", "40", "1"});
}

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The program's address bar in the view groups' "Kit" tool bar.
class FilerUnderX : public KitFixture {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; FilerUnderXRun starts one";
        KitMenuBuilder::Builder builder;
        builder.createToolBars = [](CKitConfig*, const QByteArray& names, QWidget* parent) {
            QList<QToolBar*> made;
            if (names == "Kit") {
                auto* bar = new QToolBar(parent);
                bar->addWidget(new AddressBar);
                made.append(bar);
            }
            return made;
        };
        KitMenuBuilder::install(builder);
        KitFixture::SetUp();
    }

    void TearDown() override
    {
        if (!TestSupport::underX())
            return;
        BreadCrumb::closeMenu();
        KitFixture::TearDown();
        KitMenuBuilder::install({});
    }
};

TEST_F(FilerUnderX, ACrumbOpensItsMenuAndTheChosenEntryOpens)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("top")));
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("top/file.txt"))));
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("beside.txt"))));
    const QString shown = QFileInfo(root.filePath(QStringLiteral("top/file.txt"))).canonicalFilePath();
    const QString chosen = QFileInfo(root.filePath(QStringLiteral("beside.txt"))).canonicalFilePath();
    window->setActiveKitWindow(editor());
    window->show();
    open(editor(), shown);
    KitGroup* group = editor()->activeGroup();
    auto* bar = dynamic_cast<AddressBar*>(group->addressBars().value(0));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->text() == shown && bar->isVisible(); }))
        << bar->text().toStdString() << " visible " << bar->isVisible() << [&] {
               std::string chain;
               for (QWidget* w = bar; w; w = w->parentWidget())
                   chain += std::string(w->metaObject()->className()) + (w->isHidden() ? "(hidden) " : " ");
               return chain;
           }();
    TestSupport::spin(200);
    BreadEdit* edit = bar->edit();
    BreadButton* top = nullptr;
    for (BreadButton* button : edit->buttons()) {
        if (button->segmentText() == QLatin1String("top"))
            top = button;
    }
    ASSERT_TRUE(top);

    // The text crumb lists its folder's neighbours: "top" itself and the file beside it.
    const QPoint crumb(edit->buttonPosition(top) + top->width() / 2, edit->height() / 2);
    ASSERT_TRUE(moveTo(edit->mapToGlobal(crumb)));
    ASSERT_TRUE(click());
    ASSERT_TRUE(TestSupport::waitUntil([] {
        QMenu* menu = KitAddressBar::openMenu();
        return menu && menu->isVisible();
    })) << "the crumb's menu did not open";
    QMenu* menu = KitAddressBar::openMenu();
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("beside.txt"))
            entry = action;
    }
    ASSERT_TRUE(entry);
    TestSupport::spin(100);
    ASSERT_TRUE(moveTo(menu->mapToGlobal(menu->actionGeometry(entry).center())));
    ASSERT_TRUE(click());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return urlsOf(group).contains(chosen); }))
        << urlsOf(group).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([] {
        QMenu* open = KitAddressBar::openMenu();
        return !open || !open->isVisible();
    }));
}

TEST(FilerViewUnderX, ADoubleClickEntersAFolderAndTwoSlowClicksDoNot)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; FilerUnderXRun starts one";
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("inner")));
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("inner/deep.txt"))));
    const QString start = QFileInfo(root.path()).canonicalFilePath() + QLatin1Char('/');
    const QString inner = start + QStringLiteral("inner/");
    LocalTransfer transfer(nullptr);
    FileView view(&transfer);
    view.resize(600, 300);
    view.move(40, 40);
    view.show();
    const auto goTo = [&](const QString& folder) {
        view.cd(folder, true);
        return TestSupport::waitUntil([&] { return view.currentPath() == folder; });
    };
    ASSERT_TRUE(goTo(start));
    const auto rowCentre = [&] {
        QAbstractItemModel* model = view.tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == QLatin1String("inner"))
                return view.tree()->viewport()->mapToGlobal(view.tree()->visualRect(index).center());
        }
        return QPoint(-1, -1);
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCentre().x() >= 0 && view.isVisible(); }));
    TestSupport::spin(300);
    ASSERT_TRUE(moveTo(rowCentre()));
    ASSERT_TRUE(click(2));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view.currentPath() == inner; }))
        << view.currentPath().toStdString();

    ASSERT_TRUE(goTo(start));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCentre().x() >= 0; }));
    TestSupport::spin(200);
    const int apart = QApplication::doubleClickInterval() + 300;
    ASSERT_TRUE(moveTo(rowCentre()));
    ASSERT_TRUE(click());
    TestSupport::spin(apart);
    ASSERT_TRUE(click());
    TestSupport::spin(apart);
    EXPECT_EQ(view.currentPath(), start);
    // A second click on the chosen row, that late, starts renaming it.
    const auto renameEdit = []() -> QLineEdit* {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* edit = qobject_cast<QLineEdit*>(window);
            if (edit && edit->isVisible() && edit->text() == QLatin1String("inner"))
                return edit;
        }
        return nullptr;
    };
    QLineEdit* rename = renameEdit();
    ASSERT_NE(rename, nullptr) << "the late second click did not start renaming";
    QTest::keyClick(rename, Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return renameEdit() == nullptr; }));
    EXPECT_EQ(view.currentPath(), start);
}

// Opens a window-modal dialog the moment a click on the tree's rows ends,
// as a menu entry chosen at once after the click would.
class DialogAtRelease : public QObject {
public:
    DialogAtRelease(QWidget* viewport, QWidget* owner)
        : viewport_(viewport)
        , owner_(owner)
    {
        viewport->installEventFilter(this);
    }
    ~DialogAtRelease() override
    {
        if (viewport_)
            viewport_->removeEventFilter(this);
    }

    bool armed = false;
    QPointer<QDialog> dialog;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == viewport_ && armed && event->type() == QEvent::MouseButtonRelease) {
            armed = false;
            QTimer::singleShot(0, owner_, [this] {
                auto* asked = new QDialog(owner_);
                asked->setAttribute(Qt::WA_DeleteOnClose);
                auto* layout = new QVBoxLayout(asked);
                layout->addWidget(new QLineEdit(asked));
                auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, asked);
                QObject::connect(buttons, &QDialogButtonBox::accepted, asked, &QDialog::accept);
                layout->addWidget(buttons);
                dialog = asked;
                asked->open();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> viewport_;
    QWidget* owner_;
};

// The click on a chosen row arms its rename editor for a moment later, when
// the right-click's menu may be open, or a dialog chosen from it: no editor
// opens then, and the keys typed in the dialog or after it closed rename
// nothing. A name with "/" is refused as typed, not renamed to what is left
// without it.
TEST(FilerViewUnderX, ARenameEditorTakesNoKeysMeantForAnotherWindowAndRefusesASlash)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; FilerUnderXRun starts one";
    QTemporaryDir root;
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("big.bin"))));
    const QString start = QFileInfo(root.path()).canonicalFilePath() + QLatin1Char('/');
    const auto entries = [&] { return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    LocalTransfer transfer(nullptr);
    // As in the program: the editor belongs to the kit window.
    AbstractKitWindow host;
    auto* view = new FileView(&transfer);
    host.setCentralWidget(view);
    host.resize(600, 300);
    host.move(40, 40);
    host.show();
    view->cd(start, true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == start; }));
    FileTree* tree = view->tree();
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QWidget::customContextMenuRequested, tree, [tree](const QPoint& at) {
        auto* menu = new QMenu(tree);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Download..."));
        menu->popup(tree->viewport()->mapToGlobal(at));
    });
    DialogAtRelease dialogs(tree->viewport(), &host);
    const auto rowCentre = [&] {
        QAbstractItemModel* model = tree->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == QLatin1String("big.bin"))
                return tree->viewport()->mapToGlobal(tree->visualRect(index).center());
        }
        return QPoint(-1, -1);
    };
    const auto renameEdit = [&]() -> QLineEdit* {
        for (QLineEdit* edit : host.findChildren<QLineEdit*>()) {
            if (edit->isVisible() && edit->parentWidget() == &host)
                return edit;
        }
        return nullptr;
    };
    const auto type = [](const QString& text) {
        return TestSupport::xdotool({"type", "--delay", "30", text}) && TestSupport::xdotool({"key", "Return"});
    };
    const int apart = QApplication::doubleClickInterval() + 300;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rowCentre().x() >= 0 && host.isActiveWindow(); }));
    ASSERT_TRUE(moveTo(rowCentre()));
    ASSERT_TRUE(click());
    TestSupport::spin(apart);

    // The menu is open when the editor's moment comes.
    ASSERT_TRUE(click());
    ASSERT_TRUE(TestSupport::xdotool({"click", "3"}));
    ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    TestSupport::spin(apart);
    EXPECT_EQ(renameEdit(), nullptr) << "an editor opened behind the menu";
    ASSERT_TRUE(TestSupport::xdotool({"key", "Escape"}));
    ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    if (QLineEdit* left = renameEdit())
        QTest::keyClick(left, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return renameEdit() == nullptr && host.isActiveWindow(); }));

    // The dialog is open when it comes; the keys typed after it go nowhere near a name.
    TestSupport::spin(apart);
    dialogs.armed = true;
    ASSERT_TRUE(click());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.dialog && dialogs.dialog->isActiveWindow(); }));
    TestSupport::spin(apart);
    ASSERT_TRUE(type(QStringLiteral("/tmp/chosen")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialogs.dialog && host.isActiveWindow(); }));
    ASSERT_TRUE(type(QStringLiteral("ls /tmp")));
    TestSupport::spin(300);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("big.bin")});
    EXPECT_EQ(renameEdit(), nullptr) << "the editor took the keys typed after the dialog";
    if (QLineEdit* left = renameEdit())
        QTest::keyClick(left, Qt::Key_Escape);

    // A slash stays as typed, and the name is refused. The name (no key of
    // it needs a modifier) is typed into the emptied editor again until the
    // editor holds it whole, a loaded X server may drop a key, and entered
    // then; the word on the refusal tells that the Return has been taken.
    view->rename();
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (edit = renameEdit()) != nullptr && edit->hasFocus(); }));
    bool typed = false;
    for (int attempt = 0; attempt < 5 && !typed && renameEdit(); ++attempt) {
        renameEdit()->clear();
        ASSERT_TRUE(TestSupport::xdotool({"type", "--delay", "30", "a/b"}));
        typed = TestSupport::waitUntil(
            [&] { return renameEdit() && renameEdit()->text() == QLatin1String("a/b"); }, 10000);
    }
    ASSERT_TRUE(typed) << "the editor never held the typed name";
    ASSERT_TRUE(TestSupport::xdotool({"key", "Return"}));
    EXPECT_TRUE(TestSupport::waitUntil([] { return QToolTip::isVisible(); })) << "no word on the refused name";
    EXPECT_EQ(entries(), QStringList{QStringLiteral("big.bin")});
    ASSERT_NE(renameEdit(), nullptr) << "the name with a slash was taken";
    EXPECT_EQ(renameEdit()->text(), QStringLiteral("a/b"));
    ASSERT_TRUE(TestSupport::xdotool({"key", "Escape"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return renameEdit() == nullptr; }));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("big.bin")});
}

TEST(FilerUnderXRun, TheFilerTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("FilerUnderX.*:FilerViewUnderX.*", 3);
}

} // namespace test_FilerUnderXTest
