/*
 * Shows views as list rows and turns mouse, keyboard and row-button actions into requests. An item
 * carries no text of its own: the SessionController set as its item widget holds the view and
 * title, so lookups go from item to widget to view. Activation and close leave as signals for the
 * owner to carry out, while save and join are done here on the views themselves. The rows are
 * given one shared matcher, so a new filter pattern needs a repaint, not new titles.
 */
#include "panes/ExplorerList.h"

#include "kit/EditorViewAccess.h"
#include "kit/KitView.h"
#include "panes/SessionController.h"
#include "terminal/view/TerminalView.h"
#include "transport/SyncInputCenter.h"
#include "widgets/FuzzyMatcher.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

ExplorerList::ExplorerList(QWidget* parent)
    : ListWidget(false, parent)
    , highlight_(std::make_unique<FuzzyMatcher>())
{
    setObjectName(QStringLiteral("ExplorerList"));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (SessionController* controller = qobject_cast<SessionController*>(itemWidget(item)))
            Q_EMIT viewActivateRequested(controller->view(), false);
    });
    // Activation, such as Enter on a row, passes true and leaves the focus with the view; a plain
    // click above passes false, so the list can keep the keyboard.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (SessionController* controller = qobject_cast<SessionController*>(itemWidget(item)))
            Q_EMIT viewActivateRequested(controller->view(), true);
    });
}

// Defined here because the header only forward-declares FuzzyMatcher, and unique_ptr needs the
// complete type to delete it.
ExplorerList::~ExplorerList() = default;

SessionController* ExplorerList::controllerAt(int row) const
{
    return qobject_cast<SessionController*>(itemWidget(item(row)));
}

// Linear search by pointer. The view test in the loop condition makes a null view return null at
// once, instead of matching a controller whose view() is null.
QListWidgetItem* ExplorerList::itemForView(KitView* view) const
{
    for (int row = 0; view && row < count(); ++row) {
        SessionController* controller = controllerAt(row);
        if (controller && controller->view() == view)
            return item(row);
    }
    return nullptr;
}

void ExplorerList::addOrUpdateView(KitView* view, const QIcon& icon, const QString& title)
{
    if (QListWidgetItem* row = itemForView(view)) {
        // The cast needs no null test: itemForView() returns only rows whose widget is a
        // SessionController. Returning here also keeps the connections below from being made twice
        // for one view.
        qobject_cast<SessionController*>(itemWidget(row))->setIconAndTitle(icon, title, highlight_.get());
        return;
    }
    auto* row = new QListWidgetItem;
    auto* controller = new SessionController(view, viewport());
    controller->setIconAndTitle(icon, title, highlight_.get());
    controller->setFixedWidth(availableRowWidth());
    // The hint is taken after the title and width are set, as both can affect it. The item must be
    // in the list before setItemWidget(), which finds the row through the item's index.
    row->setSizeHint(controller->sizeHint());
    addItem(row);
    setItemWidget(row, controller);
    connect(controller, &SessionController::closeRequested, this, &ExplorerList::viewCloseRequested);
    connect(controller, &SessionController::saveRequested, this,
            [this](KitView* requester) { applyToSelection(Save, requester, 0); });
    connect(controller, &SessionController::syncInputRequested, this,
            [this](KitView* requester, int channel) { applyToSelection(Join, requester, channel); });
}

// A request from a selected row covers the whole selection; one from an unselected row covers that
// view alone and leaves the selection as it is. The value matters only for Join.
void ExplorerList::applyToSelection(Request request, KitView* view, int value)
{
    QList<KitView*> views;
    QListWidgetItem* own = itemForView(view);
    if (own && own->isSelected()) {
        for (QListWidgetItem* selected : selectedItems()) {
            if (auto* controller = qobject_cast<SessionController*>(itemWidget(selected)))
                views.append(controller->view());
        }
    } else {
        views.append(view);
    }
    for (KitView* target : views) {
        // Only the editor's views save; a terminal's text view keeps its own.
        if (auto* editor = dynamic_cast<EditorViewAccess*>(target); request == Save && editor)
            editor->save();
        else if (auto* terminal = dynamic_cast<TerminalView*>(target); request == Join && terminal)
            SyncInputCenter::instance()->join(terminal, value);
    }
}

QString ExplorerList::itemText(QListWidgetItem* item) const
{
    auto* controller = qobject_cast<SessionController*>(itemWidget(item));
    return controller ? controller->title() : QString();
}

void ExplorerList::setHighlight(const QString& filter)
{
    highlight_->setPattern(filter.toStdString());
    viewport()->update();
    for (int row = 0; row < count(); ++row) {
        if (SessionController* controller = controllerAt(row))
            controller->update();
    }
}

bool ExplorerList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // itemAt() expects viewport coordinates, hence the mapping from the global position. An
        // empty tip falls through to the base class.
        QListWidgetItem* row = itemAt(viewport()->mapFromGlobal(help->globalPos()));
        auto* controller = row ? qobject_cast<SessionController*>(itemWidget(row)) : nullptr;
        const QString tip = controller && controller->view() ? controller->view()->toolTip() : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
    }
    return ListWidget::event(event);
}

// itemClicked comes only from the left button, so a right press makes its row current and shows
// its view here, before the base class handles the press.
void ExplorerList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (QListWidgetItem* row = itemAt(event->pos())) {
            setCurrentItem(row);
            if (auto* controller = qobject_cast<SessionController*>(itemWidget(row)))
                Q_EMIT viewActivateRequested(controller->view(), false);
        }
    }
    ListWidget::mousePressEvent(event);
}
