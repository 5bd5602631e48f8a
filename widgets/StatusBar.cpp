/*
 * Shows one message with an optional level, and a row of extra items beside it. A message goes
 * into the label, a timeout leads back to clearMessage(), and the level is kept as a dynamic
 * property that style sheets can select on. Since the idle text takes no level, callers set the
 * text first and the level after it. Items are built from variant maps and can be set up by a
 * script runner that all bars share.
 */
#include "widgets/StatusBar.h"

#include "widgets/ToolButton.h"

#include <QLabel>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

// Constructed at first use; until a runner is set it is empty, and addItem() then skips the init
// source.
StatusBar::ScriptRunner& scriptRunner()
{
    static StatusBar::ScriptRunner runner;
    return runner;
}

const char* const kLevelProperty = "messageLevel";

} // namespace

void StatusBar::setScriptRunner(ScriptRunner runner)
{
    scriptRunner() = std::move(runner);
}

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSizeGripEnabled(false);
    // A font set by pixel size has no point size.
    const int p = std::max(0, font().pointSize());
    setContentsMargins(p, 0, p, 0);
    messageLabel_ = new QLabel(this);
    // Messages carry host names, file names and tool errors.
    messageLabel_->setTextFormat(Qt::PlainText);
    addPermanentWidget(messageLabel_, 1);
    clearMessage();
}

StatusBar::~StatusBar()
{
    // The items die in QWidget's destructor, after this one: their count is
    // not ours to touch by then.
    for (QObject* child : children())
        disconnect(child, &QObject::destroyed, this, nullptr);
}

void StatusBar::showMessage(const QString& message, int timeout)
{
    if (timeout < 1) {
        delete messageTimer_;
        messageTimer_ = nullptr;
    } else {
        if (!messageTimer_) {
            messageTimer_ = new QTimer(this);
            connect(messageTimer_, &QTimer::timeout, this, &StatusBar::clearMessage);
        }
        messageTimer_->start(timeout);
    }
    const QString text = message.isEmpty() ? tr("Ready") : message;
    // The timer has been restarted or dropped by now, so repeating a message renews its time
    // without a second messageChanged.
    if (messageLabel_->text() == text)
        return;
    messageLabel_->setText(text);
    emit messageChanged(text);
}

void StatusBar::showMessage(const QString& message)
{
    showMessage(message, 0);
}

void StatusBar::clearMessage()
{
    delete messageTimer_;
    messageTimer_ = nullptr;
    messageLabel_->setText(tr("Ready"));
    // The label already holds the idle text here, so this level turns into none and the property
    // is removed.
    setMessageLevel(QStringLiteral("Normal"));
    emit messageChanged(QString());
}

QString StatusBar::messageLevel() const
{
    return property(kLevelProperty).toString();
}

void StatusBar::setMessageLevel(const QString& level)
{
    const QString current = messageLevel();
    // "Ready" never carries a level: a late level for a message already gone
    // must not colour the idle bar.
    const QString wanted = messageLabel_->text() == tr("Ready") ? QString() : level;
    if (wanted == current)
        return;
    setUpdatesEnabled(false);
    setProperty(kLevelProperty, wanted.isEmpty() ? QVariant() : QVariant(wanted));
    // Property selectors of a style sheet take effect when a widget is polished, so the children
    // and then the bar are polished again. Updates stay off meanwhile, so no half-restyled bar is
    // painted.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    style()->unpolish(this);
    style()->polish(this);
    setUpdatesEnabled(true);
}

QVariant StatusBar::addItem(const QVariantMap& item, int index)
{
    const QString type = item.value(QStringLiteral("type")).toString();
    QWidget* widget = nullptr;
    QVariant result;
    if (type == QLatin1String("button")) {
        auto* button = new ToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        widget = button;
        result = QVariant::fromValue(button);
    } else if (type == QLatin1String("label")) {
        auto* label = new QLabel(this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setOpenExternalLinks(true);
        label->setCursor(Qt::PointingHandCursor);
        widget = label;
        result = QVariant::fromValue(label);
    } else {
        // "progressBar" and "slider" are known names that make no item yet.
        return QVariant();
    }

    connect(widget, &QObject::destroyed, this, [this] { --itemCount_; });
    const QString source = item.value(QStringLiteral("init")).toString();
    // The runner gets the widget before it is placed in the bar or counted in itemCount_.
    if (!source.isEmpty() && scriptRunner())
        scriptRunner()(this, source, widget);

    // The message label is the first permanent widget, hence the + 1: with three items, index 1
    // inserts at position 2, while -1 or 3 appends.
    if (index < 0 || index >= itemCount_)
        addPermanentWidget(widget, 0);
    else
        insertPermanentWidget(index + 1, widget, 0);
    ++itemCount_;
    return result;
}

void StatusBar::addItems(const QVariantList& items)
{
    setUpdatesEnabled(false);
    for (const QVariant& item : items)
        addItem(item.toMap(), -1);
    setUpdatesEnabled(true);
}
