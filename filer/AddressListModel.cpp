/*
 * Serves suggestion rows and works out a row's icon only when it is first asked for, storing it
 * back in the row. Other roles go straight to the base model. The icon depends on the row's target
 * and kind, so a row without both just returns what it holds. On destruction a big list moves its
 * plain rows to the global thread pool.
 */
#include "filer/AddressListModel.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "kit/KitView.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"

#include <QIcon>
#include <QThreadPool>

#include <memory>
#include <vector>

#include <json/value.h>

AddressListModel::AddressListModel(KitKind kit, QObject* parent)
    : ListModel(parent)
    , kit_(kit)
{
    showIcon = true;
    showCategory = true;
    showSubtitle = true;
    subtitlePosition = 2;
}

AddressListModel::~AddressListModel()
{
    Items* store = itemStore();
    // A few rows are not worth a hand-over.
    if (!store || store->size() < 256)
        return;
    // The pool's task has to be copyable, so the rows sit behind a shared pointer: copying the
    // task copies a pointer, not the rows.
    auto values = std::make_shared<std::vector<Row>>();
    values->reserve(static_cast<size_t>(store->size()));
    for (int64_t position = 0; position < store->size(); ++position) {
        Row* row = store->at(position);
        // Icons and open views belong to the GUI thread: those rows stay.
        const auto target = row->find(TargetRole);
        if (row->count(Qt::DecorationRole) || (target != row->end() && target->second.userType() != QMetaType::QString))
            continue;
        values->push_back(std::move(*row));
        // A moved-from row has unspecified contents, so it is emptied explicitly; the row object
        // itself stays in the store.
        row->clear();
    }
    // Past the application's end there is no pool: the values go here.
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->start([values = std::move(values)]() mutable { values.reset(); });
}

QWidget* AddressListModel::viewWidgetOf(const QVariant& target)
{
    return target.canConvert<QPointer<QWidget>>() ? target.value<QPointer<QWidget>>().data() : nullptr;
}

QVariant AddressListModel::viewTarget(QWidget* widget)
{
    return QVariant::fromValue(QPointer<QWidget>(widget));
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DecorationRole)
        return ListModel::data(index, role);
    const QVariant stored = ListModel::data(index, role);
    const QVariant target = ListModel::data(index, TargetRole);
    const QVariant kindValue = ListModel::data(index, KindRole);
    if (!target.isValid() || !kindValue.isValid())
        return stored;
    if (stored.isValid() && !stored.value<QIcon>().isNull())
        return stored;
    const int kind = kindValue.toInt();
    QIcon icon;
    // Kinds 0 to 3 take the icon of the target path; kinds 4 to 7 look up a session, in a terminal
    // only. An OpenedViewItem (6) has a widget as its target, so its key is the view's url.
    if (kind >= DiskItem && kind <= RecentFileItem) {
        icon = CGlobalConfig::instance()->fileIcon(target.toString());
    } else if (kind >= SessionItem && kind <= RecentSessionItem && kit_ == KitKind::Terminal) {
        QString key = target.toString();
        if (QWidget* widget = viewWidgetOf(target)) {
            if (auto* view = dynamic_cast<KitView*>(widget))
                key = view->url();
        }
        CTerminalConfig* store = CTerminalConfig::instance();
        if (const Json::Value* session = store ? store->findSession(key) : nullptr) {
            const QString name = SessionFields::text(*session, "session.icon");
            if (!name.isEmpty())
                icon = ApplicationTheme::instance()->icon(name);
        }
    }
    // A failed lookup stores nothing, so the next request tries again. A stored icon also makes
    // the destructor leave the row on the GUI thread.
    if (icon.isNull())
        return QIcon();
    // The row store is the model's own; writing the icon back is the cache.
    const_cast<AddressListModel*>(this)->itemStore()->setData(index, icon, Qt::DecorationRole);
    return icon;
}
