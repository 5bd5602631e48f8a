// The drop-down lists of the Undo and Redo buttons as the editor's tool bar
// ships them: the arrow beside each button shows the steps, and choosing
// one undoes or redoes that many.
#include "ShippedEditorWindow.h"

#include "actions/SuperAction.h"
#include "editor/CEditorConfig.h"
#include "kit/ActionEngine.h"
#include "text/widgets/UndoList.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace test_EditorUndoListTest {

class EditorUndoListTest : public ShippedEditorWindow {
protected:
    void SetUp() override
    {
        for (const char* file : {"editor/configs/menu.config", "editor/configs/toolbar.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        // The kit's menus and tool bars are read once per process: an earlier
        // test may have read them from a profile without the shipped ones.
        ASSERT_TRUE(CEditorConfig::instance()->loadMenuConfig());
        ASSERT_TRUE(CEditorConfig::instance()->loadToolBarConfig());
        ShippedEditorWindow::SetUp();
    }

    // The steps list of the tool button of the action, opened as its arrow
    // opens it; null when the button or its list is missing.
    UndoList* openList(const char* action)
    {
        QAction* registered = main_->actionEngine()->findOrCreateAction(action);
        for (QToolButton* button : window_->findChildren<QToolButton*>()) {
            if (!button->defaultAction() || SuperAction::ownerOf(button->defaultAction()) != registered ||
                !button->menu())
                continue;
            menu_ = button->menu();
            Q_EMIT menu_->aboutToShow();
            return menu_->findChild<UndoList*>();
        }
        return nullptr;
    }

    void closeList()
    {
        Q_EMIT menu_->aboutToHide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The pointer over the row of the nth step, then a click.
    static void choose(UndoList* list, int steps)
    {
        list->selectUpTo(list->model()->index(steps - 1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton);
    }

    QMenu* menu_ = nullptr;
};

TEST_F(EditorUndoListTest, TheUndoAndRedoArrowsListTheStepsAndChoosingActsOnThatMany)
{
    TextEdit* edit = openFocused();
    ASSERT_NE(edit, nullptr);
    for (const char* step : {"a", "b", "c"}) {
        edit->beginUndoAction(step);
        edit->insertData(0, step);
        edit->endUndoAction();
    }
    ASSERT_EQ(edit->subData(0, edit->length()), QByteArray("cba"));

    UndoList* undo = openList("Editor.Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->model()->rowCount(), 3);
    choose(undo, 2);
    EXPECT_EQ(edit->subData(0, edit->length()), QByteArray("a"));
    closeList();

    UndoList* redo = openList("Editor.Redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->model()->rowCount(), 2);
    choose(redo, 1);
    EXPECT_EQ(edit->subData(0, edit->length()), QByteArray("ba"));
    closeList();
}

} // namespace test_EditorUndoListTest
