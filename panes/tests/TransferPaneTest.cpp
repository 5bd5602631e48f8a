#include "PanesFixture.h"

#include "panes/TransferPane.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TransferCenterAccess.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

namespace test_TransferPaneTest {

// The transfer centre as the pane meets it: a model with the newest row on
// top and the requests by uuid, recorded.
class StandInCenter : public QObject, public TransferCenterAccess {
    Q_OBJECT

public:
    StandInCenter() { rows.setColumnCount(2); }
    QObject* centerObject() override { return this; }
    // The interface asks for a mutable model from a const method, hence the cast; rows itself is
    // not const.
    QAbstractItemModel* model() const override { return const_cast<QStandardItemModel*>(&rows); }
    // Also sets state 2, which the pane reads as paused. No state signal is emitted, so isPaused()
    // has to turn true without one.
    void pauseTransfer(const QString& uuid) override
    {
        calls.append(QStringLiteral("pause ") + uuid);
        states[uuid] = 2;
    }
    void resumeTransfer(const QString& uuid) override { calls.append(QStringLiteral("resume ") + uuid); }
    void removeTransfer(const QString& uuid) override { calls.append(QStringLiteral("remove ") + uuid); }
    // A uuid without an entry gives 0, the default QHash returns for an int.
    int transferState(const QString& uuid) const override { return states.value(uuid); }
    // Only "b" has a directory, which lets the test tell which of two selected transfers gets
    // opened.
    bool targetDirectoryExists(const QString& uuid) const override { return uuid == QLatin1String("b"); }
    void openTargetDirectory(const QString& uuid) override { calls.append(QStringLiteral("open ") + uuid); }
    QMetaObject::Connection onTransferChanged(QObject* context, ChangeHandler handler,
                                              Qt::ConnectionType type) override
    {
        return connect(this, &StandInCenter::transferChanged, context, std::move(handler), type);
    }
    QMetaObject::Connection onTransferStateChanged(QObject* context, ChangeHandler handler,
                                                   Qt::ConnectionType type) override
    {
        return connect(this, &StandInCenter::transferStateChanged, context, std::move(handler), type);
    }

    void add(const QString& uuid)
    {
        // The row goes in before the signal, so a handler can already find it in the model.
        // Inserting at 0 puts the newest on top: after "a" and "b" the rows read b, a.
        rows.insertRow(0, {new QStandardItem(uuid), new QStandardItem});
        Q_EMIT transferChanged(uuid, 0);
    }

    QStandardItemModel rows;
    QStringList calls;
    QHash<QString, int> states;

Q_SIGNALS:
    void transferChanged(const QString& uuid, int action);
    void transferStateChanged(const QString& uuid, int state);
};

class TransferPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        // Installed before the base sets up and taken out only after the base has torn down, so
        // the centre is there for the whole life of what the base creates.
        TerminalServices::setTransferCenter(&center_);
        PanesFixture::SetUp();
        KitClasses::registerPane<TransferPane>(QStringLiteral("TransferPane"), {QStringLiteral("TerminalWindow")});
    }
    void TearDown() override
    {
        PanesFixture::TearDown();
        TerminalServices::setTransferCenter(nullptr);
    }

    StandInCenter center_;
};

TEST_F(TransferPaneTest, RowsGetButtonsAndCommandsActOnTheSelection)
{
    terminal_->setPaneVisible(QStringLiteral("TransferPane"), true);
    auto* pane = qobject_cast<TransferPane*>(terminal_->findPane(QStringLiteral("TransferPane")));
    ASSERT_TRUE(pane);
    pane->loadIfPending();
    // isVisibleTo() asks whether the label would show if the pane did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(pane->emptyLabel()->isVisibleTo(pane));
    EXPECT_EQ(pane->emptyLabel()->text(), QStringLiteral("No transfer available"));
    center_.add(QStringLiteral("a"));
    center_.add(QStringLiteral("b"));
    EXPECT_TRUE(pane->tree()->isVisibleTo(pane));
    // Row 0 is "b" and row 1 is "a", which was moved down by the second insert and must still have
    // its buttons.
    EXPECT_TRUE(pane->tree()->indexWidget(center_.rows.index(0, 1)));
    EXPECT_TRUE(pane->tree()->indexWidget(center_.rows.index(1, 1)));

    EXPECT_FALSE(pane->isPaused());
    EXPECT_FALSE(pane->canOpenTargetDirectory());
    pane->tree()->selectAll();
    pane->pause();
    // Requests follow the rows from the top, not the order in which the transfers were added.
    EXPECT_EQ(center_.calls, (QStringList{"pause b", "pause a"}));
    EXPECT_TRUE(pane->isPaused());
    EXPECT_TRUE(pane->canOpenTargetDirectory());
    pane->openTargetDirectory();
    // With both rows selected the request goes to "b", the one whose directory exists.
    EXPECT_EQ(center_.calls.last(), QStringLiteral("open b"));
}

} // namespace test_TransferPaneTest

#include "TransferPaneTest.moc"
