/*
 * Shows messages and progress around a view's text. A message is packed into an option map and
 * goes one of three ways: to the window framework, into the bar that already has its id, or into a
 * new bar at the top of the view's column. Progress bars are looked up by object name and made on
 * first use. Both lookups search the view's children, so a bar taken out of the view is no longer
 * found.
 */
#include "text/widgets/TextViewBars.h"

#include "text/widgets/TextView.h"
#include "text/widgets/TextViewKitRole.h"
#include "widgets/MessageBar.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace TextViewBars {

QString messageText(const QString& title, const QString& text)
{
    if (text.isEmpty())
        return title;
    return title.isEmpty() ? text : title + QLatin1Char('\n') + text;
}

void showMessageBar(QWidget* view, const QString& id, const QString& title, const QString& text, int level,
                    unsigned buttons)
{
    QVariantMap options;
    options.insert(QStringLiteral("id"), id);
    options.insert(QStringLiteral("text"), messageText(title, text));
    options.insert(QStringLiteral("level"), level);
    options.insert(QStringLiteral("buttons"), buttons);
    if (auto* role = dynamic_cast<TextViewKitRole*>(view)) {
        role->showMessageBar(options);
        return;
    }
    auto* textView = qobject_cast<TextView*>(view);
    if (MessageBar* bar = textView ? textView->messageBar(id) : nullptr) {
        bar->setOptions(options);
        return;
    }
    createMessageBar(view, options);
}

MessageBar* createMessageBar(QWidget* view, const QVariantMap& options)
{
    auto* bar = new MessageBar();
    auto* column = view ? qobject_cast<QVBoxLayout*>(view->layout()) : nullptr;
    if (column) {
        bar->setOptions(options);
        column->insertWidget(0, bar);
    }
    return bar;
}

QProgressBar* ensureProgressBar(QWidget* view, const QString& name, int64_t value, int64_t maximum,
                                const QString& format, QPointer<QWidget> extra)
{
    auto* column = view ? qobject_cast<QVBoxLayout*>(view->layout()) : nullptr;
    if (!column)
        return nullptr;
    auto* bar = view->findChild<QProgressBar*>(name, Qt::FindDirectChildrenOnly);
    if (!bar) {
        auto* row = new QHBoxLayout();
        bar = new QProgressBar();
        bar->setObjectName(name);
        // The extra widget counts only when the bar is made; later calls with the same name ignore
        // it. It is deleted after the bar, so removeProgressBar has to name only the bar.
        if (extra) {
            QObject::connect(bar, &QObject::destroyed, [extra] {
                if (extra)
                    extra->deleteLater();
            });
            if (auto* button = qobject_cast<QPushButton*>(extra.data()))
                button->setDefault(true);
        }
        row->addWidget(bar);
        if (extra)
            row->addWidget(extra);
        // Joining the view's own layout makes the bar a direct child of the view, which the lookup
        // by name relies on.
        column->addLayout(row);
    }
    if (maximum < 0) {
        bar->setMaximum(static_cast<int>(static_cast<uint32_t>(maximum)));
        bar->setValue(static_cast<int>(static_cast<uint32_t>(value)));
    } else if (maximum > INT_MAX) {
        // QProgressBar counts in int, so larger totals are scaled: value 2147483647 of 4294967294
        // becomes 1073741823 of INT_MAX, still one half.
        bar->setMaximum(INT_MAX);
        bar->setValue(static_cast<int>(double(INT_MAX) / double(maximum) * double(value)));
    } else {
        // The maximum goes first because QProgressBar ignores a value outside its range: 150 would
        // be dropped while the maximum is still 100.
        bar->setMaximum(static_cast<int>(maximum));
        bar->setValue(static_cast<int>(value));
    }
    if (!format.isEmpty())
        bar->setFormat(format);
    return bar;
}

} // namespace TextViewBars

MessageBar* TextView::messageBar(const QString& id) const
{
    for (MessageBar* bar : findChildren<MessageBar*>()) {
        if (bar->id() == id)
            return bar;
    }
    return nullptr;
}

void TextView::closeMessageBar(const QString& id)
{
    // The bar may be mid-close already; deleteLater keeps its own handlers safe.
    if (MessageBar* bar = messageBar(id)) {
        bar->hide();
        // Without a parent the bar is out of messageBar's reach at once, so a message shown under
        // the same id before the deferred deletion gets a new bar.
        bar->setParent(nullptr);
        bar->deleteLater();
    }
}

void TextView::removeProgressBar(const QString& name)
{
    if (auto* bar = findChild<QProgressBar*>(name))
        bar->deleteLater();
}
