/*
 * Sends the text of editor tabs to terminal views, with one TerminalSender thread for each running
 * tab and a single set of controls shared by the tabs. A tab's settings, progress and start time
 * are kept as properties of its editor, and its running thread is kept in the tab data, so
 * switching tabs means loading the controls from the editor. Starting gathers a job from the
 * controls, locks them and starts the thread; progress and finish signals then find their tab
 * again by editor or thread pointer. A long text is first fed into its editor in slices, and a
 * start requested meanwhile waits for the end of that.
 */
#include "panes/SenderPane.h"

#include "app/ApplicationTheme.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/SenderTextFeed.h"
#include "panes/TerminalSender.h"
#include "terminal/view/TerminalView.h"
#include "text/widgets/TextEdit.h"
#include "widgets/ListWidget.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>

using SenderTabSettings = QMap<QWidget*, QVariant>;
// Lets the map travel in a QVariant, which is how it is stored as an editor property. The keys are
// the pane's own control pointers, so a stored map means nothing outside this pane instance.
Q_DECLARE_METATYPE(SenderTabSettings)

namespace {

// Radio buttons exclude each other among siblings of one parent. Moving each set into its own box
// is therefore what keeps Text/Hex and Line/Char two independent pairs; in a common parent,
// choosing Hex would uncheck Line.
QWidget* senderControlGroup(QWidget* parent, const QList<QWidget*>& widgets)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        row->addWidget(widget);
    }
    return box;
}

// The buddy gives the ampersand in the text its effect: the shortcut moves the focus to the
// control beside the label.
QLabel* senderBuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QRadioButton* senderRadio(const QString& text, const char* name, bool checked)
{
    auto* radio = new QRadioButton(text);
    radio->setObjectName(QLatin1String(name));
    radio->setChecked(checked);
    return radio;
}

} // namespace

SenderPane::SenderPane(QWidget* window)
    : KitPane(QStringLiteral("SenderPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
    // A signal that crosses threads is queued, and Qt can only copy its arguments if their types
    // are registered; the progress signal carries a TextEdit pointer.
    qRegisterMetaType<SenderTabSettings>();
    qRegisterMetaType<TextEdit*>();
}

SenderPane::~SenderPane()
{
    // The threads write into views through queued signals: none may outlive the pane.
    if (tabs_) {
        // The senders are children of the pane, and destroying a QThread that is still running
        // aborts the program. Waiting here guarantees they have ended before the base destructor
        // deletes them.
        for (int i = 0; i < tabs_->count(); ++i) {
            if (TerminalSender* running = senderAt(i)) {
                running->requestStop();
                running->wait();
            }
        }
    }
}

// The order matters: connectControls needs the widgets that createWidgets makes, and addSender
// needs tabs_ and the connected handlers, as it sets the controls for the first tab.
void SenderPane::initialize()
{
    setupLayout();
    createToolBar();
    createWidgets();
    connectControls();
    addSender(QString(), 0);
}

void SenderPane::createWidgets()
{
    textRadio_ = senderRadio(tr("&Text"), "TextRadio", true);
    hexRadio_ = senderRadio(tr("&Hex"), "HexRadio", false);
    lineRadio_ = senderRadio(tr("&Line"), "LineRadio", true);
    charRadio_ = senderRadio(tr("&Char"), "CharRadio", false);
    countSpinBox_ = new QSpinBox;
    countSpinBox_->setObjectName(QStringLiteral("CountSpinbox"));
    countSpinBox_->setAccelerated(true);
    countSpinBox_->setRange(0, 999999);
    countSpinBox_->setSingleStep(1);
    // Replaces the number at the minimum of the range, so a count of 0 is shown as an infinity
    // sign.
    countSpinBox_->setSpecialValueText(QString(QChar(0x221E)));
    intervalSpinBox_ = new QDoubleSpinBox;
    intervalSpinBox_->setObjectName(QStringLiteral("IntervalSpinbox"));
    intervalSpinBox_->setSuffix(QStringLiteral("s"));
    intervalSpinBox_->setDecimals(2);
    intervalSpinBox_->setAccelerated(true);
    intervalSpinBox_->setRange(0.01, 99999.99);
    intervalSpinBox_->setSingleStep(0.01);
    intervalSpinBox_->setValue(1);
    targetsComboBox_ = new QComboBox;
    targetsComboBox_->setObjectName(QStringLiteral("TargetsComboBox"));
    targetsComboBox_->addItem(tr("Current Session"), QVariant::fromValue(eTargetSession));
    targetsComboBox_->addItem(tr("Sessions In Current Group"), QVariant::fromValue(eTargetGroup));
    targetsComboBox_->addItem(tr("Sessions In Current Window"), QVariant::fromValue(eTargetWindow));
    targetsComboBox_->addItem(tr("Sessions In All Windows"), QVariant::fromValue(eTargetWindows));
    targetsComboBox_->addItem(tr("Selected Sessions"), QVariant::fromValue(eTargetSelected));

    auto* bar = new QToolBar(this);
    bar->addWidget(senderControlGroup(bar, {textRadio_, hexRadio_}));
    auto* by = new QLabel(tr("By:"));
    bar->addWidget(senderControlGroup(bar, {by, lineRadio_, charRadio_}));
    bar->addWidget(senderControlGroup(bar, {senderBuddyLabel(tr("&Count:"), countSpinBox_), countSpinBox_}));
    bar->addWidget(senderControlGroup(bar, {senderBuddyLabel(tr("&Interval:"), intervalSpinBox_), intervalSpinBox_}));
    bar->addWidget(senderControlGroup(bar, {senderBuddyLabel(tr("&Targets:"), targetsComboBox_), targetsComboBox_}));
    if (auto* top = findChild<QHBoxLayout*>()) {
        top->addWidget(bar);
        top->addStretch();
    }

    tabs_ = new TabGroup(this);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setAutoHide(false);
    tabs_->setDocumentMode(false);
    tabs_->setUsesScrollButtons(true);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // The tab group is split in two: its pages sit in the splitter beside the session list, while
    // the tabs themselves are added to the layout separately, after the splitter.
    splitter->addWidget(tabs_->stackedWidget());
    sessionList_ = new ListWidget(false, splitter);
    sessionList_->hide();
    sessionList_->installEventFilter(this);
    sessionList_->viewport()->installEventFilter(this);
    splitter->addWidget(sessionList_);
    // The splitter scales these sizes to the room it has, so they act as a ratio of 4 to 1.
    splitter->setSizes({4000, 1000});

    progressBar_ = new QProgressBar(this);
    progressBar_->hide();

    // The list is filled on the next pass of the event loop. Blocking its signals keeps
    // itemChanged from scheduling a settings save meanwhile, and with the pane as context the call
    // is dropped if the pane is deleted first.
    QTimer::singleShot(0, this, [this] {
        const bool blocked = sessionList_->blockSignals(true);
        fillSessionList();
        sessionList_->blockSignals(blocked);
    });

    layout()->addWidget(progressBar_);
    layout()->addWidget(splitter);
    layout()->addWidget(tabs_);
}

void SenderPane::connectControls()
{
    connect(tabs_, &TabGroup::tabChanged, this, &SenderPane::onTabChanged);
    // One button of each pair is enough, because checking Text unchecks Hex and so also fires its
    // toggled signal. The same holds for Line and Char.
    connect(hexRadio_, &QRadioButton::toggled, this, &SenderPane::onHexToggled);
    connect(charRadio_, &QRadioButton::toggled, this, &SenderPane::onCharToggled);
    connect(targetsComboBox_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SenderPane::onTargetsChanged);
    connect(sessionList_, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(countSpinBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, &SenderPane::scheduleTabSettingsSave);
    connect(intervalSpinBox_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SenderPane::scheduleTabSettingsSave);
    connect(sessionList_, &QListWidget::itemChanged, this, &SenderPane::scheduleTabSettingsSave);
}

// Adds a tab and returns its name, which the other methods take to find it. The name comes from a
// counter that grows with each added tab, so removing a tab does not free its number. The result
// is empty if the pane could not be loaded.
QString SenderPane::addSender(const QString& text, int sendCount)
{
    // Called by the view's paste handling and the outline before the pane was shown.
    if (!tabs_)
        loadIfPending();
    if (!tabs_)
        return QString();
    const QString name = QString::number(nextSenderNumber_++);
    auto* edit = new TextEdit(this);
    edit->setHighlightCaretLine(false);
    edit->setCaretBlink(true);
    edit->setCaretShape(Tovik::LineCaret);
    edit->leaveCommandMode();
    edit->setEol(Tovik::CR);
    edit->setMarginTrackChange(false);
    // While the feed is a child of the editor, feedAt finds it, the editor stays read-only and a
    // start is postponed. Shorter text is in the editor at once and needs none of this.
    if (text.size() > SenderTextFeed::kSliceChars) {
        auto* feed = new SenderTextFeed(edit, text);
        connect(feed, &SenderTextFeed::filled, this, &SenderPane::onTextFilled);
    } else if (!text.isEmpty()) {
        edit->appendText(-1, text.toUtf8());
    }
    const int index = tabs_->addTab(edit, name, QIcon(), name);
    tabs_->setCurrentIndex(index);
    tabs_->setVisible(tabs_->count() >= 2);
    // A new editor has no stored settings, so switching to it leaves the previous tab's values in
    // the controls. They are set to their defaults here.
    setControlsEnabled(true);
    textRadio_->setChecked(true);
    lineRadio_->setChecked(true);
    countSpinBox_->setValue(sendCount);
    // Must follow the Line button: in Char mode the range starts at 20, and a value of 1 would be
    // raised to 20.
    intervalSpinBox_->setValue(1);
    targetsComboBox_->setCurrentIndex(0);
    scheduleTabSettingsSave();
    return name;
}

// An empty name stands for the current tab, and -1 is returned before the tabs exist. The methods
// that take a name inherit both rules.
int SenderPane::tabIndex(const QString& name) const
{
    if (!tabs_)
        return -1;
    return name.isEmpty() ? tabs_->currentIndex() : tabs_->indexOfTab(name);
}

TextEdit* SenderPane::editorAt(int index) const
{
    return tabs_ && index >= 0 ? qobject_cast<TextEdit*>(tabs_->widget(index)) : nullptr;
}

// A non-null result is the pane's test for a tab that is sending. It stays non-null after the
// thread has ended, until onSenderFinished clears the tab data.
TerminalSender* SenderPane::senderAt(int index) const
{
    if (!tabs_ || index < 0 || index >= tabs_->count())
        return nullptr;
    return qobject_cast<TerminalSender*>(tabs_->tabData(index).value<QObject*>());
}

// Takes an editor wrapped in a variant; any other content casts to null and clears the current tab
// instead.
void SenderPane::clearSender(const QVariant& text)
{
    TextEdit* edit = qvariant_cast<TextEdit*>(text);
    if (!edit)
        edit = editorAt(tabIndex(QString()));
    if (edit)
        edit->clearAll();
}

// A tab that is still being filled counts as sending once a start was requested for it.
bool SenderPane::isSending(const QString& name) const
{
    const int index = tabIndex(name);
    const SenderTextFeed* feed = feedAt(index);
    return senderAt(index) != nullptr || (feed && feed->startWhenFilled);
}

SenderTextFeed* SenderPane::feedAt(int index) const
{
    TextEdit* edit = editorAt(index);
    return edit ? edit->findChild<SenderTextFeed*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The start wish is read before the feed is detached, and the detaching comes before the two calls
// below. Otherwise setControlsEnabled would keep the editor read-only, and startSender would find
// the feed and postpone the start again.
void SenderPane::onTextFilled(TextEdit* edit)
{
    const int index = tabs_->indexOf(edit);
    if (index < 0)
        return;
    SenderTextFeed* feed = feedAt(index);
    const bool start = feed && feed->startWhenFilled;
    // The feed is on its way out: the tab must no longer count as filling.
    if (feed)
        feed->setParent(nullptr);
    if (index == tabs_->currentIndex())
        setControlsEnabled(!senderAt(index));
    if (start)
        startSender(tabs_->tabTitle(index));
}

int SenderPane::senderCount() const
{
    return tabs_ ? tabs_->count() : 0;
}

// Describes a job as a map. The editor comes from the named tab; targets, mode, unit, count and
// interval are read from the shared controls as they stand at the call. The map is empty when
// there is no such editor or the window is not a KitWindow.
QVariantMap SenderPane::sender(const QString& name) const
{
    const int index = tabIndex(name);
    TextEdit* edit = editorAt(index);
    if (!edit || !window_)
        return QVariantMap();
    QVariantList targets;
    const auto target = targetsComboBox_->currentData().value<TargetType>();
    auto addGroupViews = [&targets](KitGroup* group) {
        if (!group)
            return;
        for (KitView* view : group->views(kitNameOf(KitKind::Terminal), false))
            targets.append(kitViewToVariant(view));
    };
    // The targets are worked out now, so sessions opened later do not join a running job. The list
    // can be empty, for example when no session is checked.
    switch (target) {
    case eTargetSession:
        if (KitView* view = window_->currentView())
            targets.append(kitViewToVariant(view));
        break;
    case eTargetGroup:
        addGroupViews(window_->activeGroup());
        break;
    case eTargetWindow:
        for (KitGroup* group : window_->groupList())
            addGroupViews(group);
        break;
    case eTargetWindows:
        for (KitGroup* group : window_->allGroupList())
            addGroupViews(group);
        break;
    case eTargetSelected:
        for (int row = 0; row < sessionList_->count(); ++row) {
            if (sessionList_->item(row)->checkState() == Qt::Checked)
                targets.append(sessionList_->item(row)->data(Qt::UserRole));
        }
        break;
    }
    QVariantMap job;
    job.insert(QStringLiteral("targets"), targets);
    job.insert(QStringLiteral("mode"), hexRadio_->isChecked() ? int(eSendHex) : int(eSendText));
    job.insert(QStringLiteral("unit"), charRadio_->isChecked() ? int(eSendChar) : int(eSendLine));
    job.insert(QStringLiteral("count"), countSpinBox_->value());
    // The number is passed as shown, in seconds for lines and in milliseconds for characters. It
    // has to be read together with the unit: 20 means 20 s in one case and 20 ms in the other.
    job.insert(QStringLiteral("interval"), intervalSpinBox_->value());
    job.insert(QStringLiteral("text"), QVariant::fromValue(edit));
    return job;
}

// Does nothing for an unknown tab, one that is already sending, an empty text or an empty target
// list, so callers need not check first.
void SenderPane::startSender(const QString& name)
{
    const int index = tabIndex(name);
    if (index < 0 || senderAt(index))
        return;
    if (SenderTextFeed* feed = feedAt(index)) {
        // The settings are read when the whole text is in, as if started then.
        feed->startWhenFilled = true;
        return;
    }
    const QVariantMap job = sender(name);
    const QVariantList targets = job.value(QStringLiteral("targets")).toList();
    TextEdit* edit = qvariant_cast<TextEdit*>(job.value(QStringLiteral("text")));
    if (!edit || edit->length() <= 0 || targets.isEmpty())
        return;
    auto* thread = new TerminalSender(this);
    // The pane as context makes the lambda run in the pane's thread rather than in the one that is
    // ending. It captures the thread because finished does not say which one it was.
    connect(thread, &QThread::finished, this, [this, thread] { onSenderFinished(thread); });
    connect(thread, &TerminalSender::progress, this, &SenderPane::onSenderProgress);
    if (index == tabs_->currentIndex())
        setControlsEnabled(false);
    // From here on the tab counts as sending, and a second start is refused.
    tabs_->setTabData(index, QVariant::fromValue(static_cast<QObject*>(thread)));
    tabs_->setTabIcon(index, ApplicationTheme::instance() ? ApplicationTheme::instance()->icon(QStringLiteral("tovik::start")) : QIcon());
    edit->setProperty("TabTime", QDateTime::currentMSecsSinceEpoch());
    edit->setProperty("TabTargetTitle", QVariant());
    // The title is taken at the start because the current session may be another one by the time
    // updateProgress builds the tooltip.
    if (targets.size() == 1) {
        if (auto* view = dynamic_cast<TerminalView*>(kitViewFromVariant(targets.first())))
            edit->setProperty("TabTargetTitle", view->title());
    }
    thread->setJob(job);
    thread->start(QThread::InheritPriority);
}

// Also withdraws a postponed start, so a tab that is still being filled does not begin afterwards.
// An index of -1 finds neither feed nor sender and has no effect.
void SenderPane::stopAt(int index)
{
    if (SenderTextFeed* feed = feedAt(index))
        feed->startWhenFilled = false;
    TerminalSender* running = senderAt(index);
    if (!running)
        return;
    running->requestStop();
    // Blocks the GUI thread until the sender has ended, so a sender must not itself wait for the
    // GUI thread. The finished handler runs later from the event loop, and until then senderAt
    // still returns this sender.
    running->wait();
    if (index == tabs_->currentIndex())
        setControlsEnabled(true);
}

void SenderPane::stopSender(const QString& name)
{
    stopAt(tabIndex(name));
}

// The last tab cannot be removed. If the sender ends by itself while the question is open, stopAt
// finds nothing to stop and the removal goes on.
void SenderPane::removeSender(const QString& name)
{
    const int index = tabIndex(name);
    if (senderCount() < 2 || index < 0)
        return;
    if (senderAt(index)) {
        if (KitPrompts::question(this, tr("Stop sender"), tr("Are you sure you want to stop the current sender?"),
                                 QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        stopAt(index);
    }
    tabs_->removeTab(true, tabs_->widget(index));
    tabs_->setVisible(tabs_->count() >= 2);
}

// Reached from the tab signal and from focusInEvent, so it must stand being repeated for the same
// tab. Restoring the settings fires the controls' handlers, which schedule a save of the values
// just loaded.
void SenderPane::onTabChanged(int index)
{
    if (!tabs_ || index < 0)
        return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    TextEdit* edit = editorAt(index);
    if (!edit)
        return;
    setControlsEnabled(!senderAt(index));
    restoreTabSettings();
    updateProgress();
    edit->setFocus();
}

void SenderPane::focusInEvent(QFocusEvent* event)
{
    if (tabs_)
        onTabChanged(tabs_->currentIndex());
    KitPane::focusInEvent(event);
}

void SenderPane::setControlsEnabled(bool enabled)
{
    // A feed keeps the editor read-only even while the controls are enabled, so typing cannot mix
    // with the text still arriving.
    if (TextEdit* edit = editorAt(tabs_->currentIndex()))
        edit->setReadOnly(!enabled || feedAt(tabs_->currentIndex()));
    sessionList_->setEnabled(enabled);
    // The casts are needed because a braced list in a range-based for must have one element type.
    for (QWidget* control : {static_cast<QWidget*>(textRadio_), static_cast<QWidget*>(hexRadio_),
                             static_cast<QWidget*>(lineRadio_), static_cast<QWidget*>(charRadio_),
                             static_cast<QWidget*>(countSpinBox_), static_cast<QWidget*>(intervalSpinBox_),
                             static_cast<QWidget*>(targetsComboBox_)})
        control->setEnabled(enabled);
}

// Gathers a burst of changes into one save: each call restarts the zero timer, which fires only
// once control is back in the event loop. The several controls that addSender sets thus lead to
// one save, for the tab that is current then.
void SenderPane::scheduleTabSettingsSave()
{
    if (!saveTimer_) {
        saveTimer_ = new QTimer(this);
        saveTimer_->setSingleShot(true);
        saveTimer_->setInterval(0);
        connect(saveTimer_, &QTimer::timeout, this, &SenderPane::saveTabSettings);
    }
    saveTimer_->start();
}

void SenderPane::saveTabSettings()
{
    TextEdit* edit = editorAt(tabs_->currentIndex());
    if (!edit)
        return;
    QVariantList checked;
    for (int row = 0; row < sessionList_->count(); ++row) {
        if (sessionList_->item(row)->checkState() == Qt::Checked)
            checked.append(sessionList_->item(row)->data(Qt::UserRole));
    }
    SenderTabSettings settings;
    settings.insert(sessionList_, checked);
    settings.insert(textRadio_, textRadio_->isChecked());
    settings.insert(hexRadio_, hexRadio_->isChecked());
    settings.insert(lineRadio_, lineRadio_->isChecked());
    settings.insert(charRadio_, charRadio_->isChecked());
    settings.insert(countSpinBox_, countSpinBox_->value());
    settings.insert(intervalSpinBox_, intervalSpinBox_->value());
    settings.insert(targetsComboBox_, targetsComboBox_->currentIndex());
    // Stored on the editor, so the settings go away with the tab and need no cleanup of their own.
    edit->setProperty("TabSettings", QVariant::fromValue(settings));
}

void SenderPane::restoreTabSettings()
{
    TextEdit* edit = editorAt(tabs_->currentIndex());
    if (!edit)
        return;
    const SenderTabSettings settings = edit->property("TabSettings").value<SenderTabSettings>();
    if (settings.isEmpty())
        return;
    // Both buttons of a pair are set because a checked exclusive button ignores setChecked(false).
    // With Hex stored, the first call changes nothing and the second checks Hex, which unchecks
    // Text.
    textRadio_->setChecked(settings.value(textRadio_, true).toBool());
    hexRadio_->setChecked(settings.value(hexRadio_, false).toBool());
    lineRadio_->setChecked(settings.value(lineRadio_, true).toBool());
    charRadio_->setChecked(settings.value(charRadio_, false).toBool());
    countSpinBox_->setValue(settings.value(countSpinBox_, 0).toInt());
    // Comes after the unit buttons, since onCharToggled replaces range and value. A stored 500 ms
    // set before the switch to Char would end up as 20.
    intervalSpinBox_->setValue(settings.value(intervalSpinBox_, 1.0).toDouble());
    targetsComboBox_->setCurrentIndex(settings.value(targetsComboBox_, 0).toInt());
    // The check marks matter only for selected sessions; for other targets the list keeps the
    // marks it has.
    if (targetsComboBox_->currentData().value<TargetType>() != eTargetSelected)
        return;
    const QVariantList checked = settings.value(sessionList_).toList();
    for (int row = 0; row < sessionList_->count(); ++row) {
        QListWidgetItem* item = sessionList_->item(row);
        KitView* view = kitViewFromVariant(item->data(Qt::UserRole));
        bool on = false;
        // Entries are compared by the view they resolve to. Sessions absent from the stored list,
        // such as those opened since, end up unchecked.
        for (const QVariant& stored : checked)
            on = on || kitViewFromVariant(stored) == view;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void SenderPane::onHexToggled(bool checked)
{
    if (TextEdit* edit = editorAt(tabs_->currentIndex()))
        edit->setContentKind(checked ? 0 : 1);
    // Only the label changes: the job's unit is the same value for a block as for a line, and the
    // mode tells them apart.
    lineRadio_->setText(checked ? tr("&Block") : tr("&Line"));
    scheduleTabSettingsSave();
}

// Switching the unit also switches the scale of the interval and resets it to that unit's default,
// since a number of seconds makes no sense as milliseconds.
void SenderPane::onCharToggled(bool checked)
{
    if (checked) {
        intervalSpinBox_->setSuffix(QStringLiteral("ms"));
        intervalSpinBox_->setDecimals(0);
        intervalSpinBox_->setRange(20, 999999);
        intervalSpinBox_->setSingleStep(20);
        intervalSpinBox_->setValue(20);
    } else {
        intervalSpinBox_->setSuffix(QStringLiteral("s"));
        // The decimals go before the range, because the spin box rounds its limits to them. With
        // the 0 decimals of Char mode, the minimum of 0.01 would become 0.
        intervalSpinBox_->setDecimals(2);
        intervalSpinBox_->setRange(0.01, 99999.99);
        intervalSpinBox_->setSingleStep(0.01);
        intervalSpinBox_->setValue(1);
    }
    scheduleTabSettingsSave();
}

void SenderPane::onTargetsChanged(int index)
{
    if (index < 0)
        return;
    sessionList_->setVisible(targetsComboBox_->itemData(index).value<TargetType>() == eTargetSelected);
    if (!senderAt(tabs_->currentIndex()))
        scheduleTabSettingsSave();
}

void SenderPane::addSessionItem(KitView* view)
{
    auto* item = new QListWidgetItem(view->tabIcon(), view->tabText());
    item->setData(Qt::UserRole, kitViewToVariant(view));
    // The list shows and accepts a check mark only with this flag and an initial state. New
    // sessions start unchecked, and sorting is left to the caller.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    sessionList_->addItem(item);
}

// Meant to run once, as another run would double both the entries and the connections. Without a
// KitWindow the list stays empty.
void SenderPane::fillSessionList()
{
    if (!window_)
        return;
    for (KitView* view : window_->findViews(kitNameOf(KitKind::Terminal), false)) {
        if (dynamic_cast<TerminalView*>(view))
            addSessionItem(view);
    }
    sessionList_->sortItems(Qt::AscendingOrder);
    // Queued, so the code that adds the view has finished before its icon and text are read. A
    // view that is already listed by then is updated, not added twice.
    connect(window_, &KitWindow::viewAdded, this, &SenderPane::updateSessionItem, Qt::QueuedConnection);
    connect(window_, &KitWindow::viewChanged, this, &SenderPane::updateSessionItem);
    connect(window_, &KitWindow::viewRemoved, this, [this](const QVariant& view) { removeSessionItem(view); });
}

int SenderPane::sessionItemIndex(KitView* view) const
{
    // The null test in the loop condition makes a null view return -1; without it, an entry whose
    // view no longer resolves could match.
    for (int row = 0; view && row < sessionList_->count(); ++row) {
        if (kitViewFromVariant(sessionList_->item(row)->data(Qt::UserRole)) == view)
            return row;
    }
    return -1;
}

// Serves both new and changed views: an unlisted terminal is added and sorted in, a listed one
// gets its icon and text refreshed in place. Other kinds of views are ignored.
void SenderPane::updateSessionItem(const QVariant& value)
{
    KitView* view = kitViewFromVariant(value);
    if (!dynamic_cast<TerminalView*>(view))
        return;
    const int row = sessionItemIndex(view);
    if (row < 0) {
        addSessionItem(view);
        sessionList_->sortItems(Qt::AscendingOrder);
        return;
    }
    sessionList_->item(row)->setIcon(view->tabIcon());
    sessionList_->item(row)->setText(view->tabText());
}

void SenderPane::removeSessionItem(const QVariant& value)
{
    const int row = sessionItemIndex(kitViewFromVariant(value));
    // takeItem hands the ownership to the caller, so the item must be deleted here.
    if (row >= 0)
        delete sessionList_->takeItem(row);
}

bool SenderPane::eventFilter(QObject* watched, QEvent* event)
{
    if (sessionList_ && (watched == sessionList_ || watched == sessionList_->viewport())
        && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The filter watches both the list and its viewport, so the position is mapped from global
        // coordinates instead of trusting those of the watched widget.
        QListWidgetItem* item = sessionList_->itemAt(sessionList_->viewport()->mapFromGlobal(help->globalPos()));
        if (KitView* view = item ? kitViewFromVariant(item->data(Qt::UserRole)) : nullptr)
            QToolTip::showText(help->globalPos(), view->toolTip(), sessionList_);
        event->accept();
        // The event ends here even when no entry lies under the mouse, so no other tooltip
        // handling follows.
        return true;
    }
    return KitPane::eventFilter(watched, event);
}

void SenderPane::onSenderProgress(TextEdit* edit, qint64 value, qint64 maximum, qint64 count)
{
    // A queued report can arrive after its tab was removed. The editor pointer is therefore only
    // compared with the open tabs, and is not used before one matches.
    if (!edit || tabs_->indexOf(edit) < 0)
        return;
    edit->setProperty("TabProgress", QVariantList{value, maximum, count});
    if (edit == tabs_->currentWidget())
        updateProgress();
}

void SenderPane::updateProgress()
{
    TextEdit* edit = editorAt(tabs_->currentIndex());
    const QVariantList progress = edit ? edit->property("TabProgress").toList() : QVariantList();
    // Three stored values mean a running job; onSenderFinished clears the property, which hides
    // the bar here.
    if (progress.size() != 3) {
        progressBar_->hide();
        return;
    }
    qint64 value = progress.at(0).toLongLong();
    qint64 maximum = progress.at(1).toLongLong();
    const qint64 count = progress.at(2).toLongLong();
    // A job of a single step has no progress worth drawing, though its tooltip is still set.
    if (maximum == 1) {
        progressBar_->hide();
    } else {
        // The bar counts in int: long jobs are shown in proportion.
        const qint64 scale = maximum / std::numeric_limits<int>::max() + 1;
        // A maximum of 5,000,000,000 gives scale 2 + 1 = 3 and a bar maximum of 1,666,666,666. Up
        // to 2,147,483,646 the scale is 1 and the numbers are unchanged.
        progressBar_->setMaximum(int(maximum / scale));
        progressBar_->setValue(int(value / scale));
        progressBar_->show();
    }
    // The targets come from the tab's saved settings; for the current session, the title noted at
    // the start is shown instead of the general choice.
    const SenderTabSettings settings = edit->property("TabSettings").value<SenderTabSettings>();
    QString targets;
    if (!settings.isEmpty()) {
        const int choice = settings.value(targetsComboBox_, 0).toInt();
        targets = targetsComboBox_->itemText(choice);
        if (targetsComboBox_->itemData(choice).value<TargetType>() == eTargetSession)
            targets = edit->property("TabTargetTitle").toString();
    }
    const double elapsed = (QDateTime::currentMSecsSinceEpoch() - edit->property("TabTime").toLongLong()) / 1000.0;
    const QString row = QStringLiteral("<tr><td align=right>%1: </td><td><b>%2</b></td></tr>");
    // The tooltip is HTML, so a session title with characters such as < must be escaped to appear
    // as it is.
    progressBar_->setToolTip(QStringLiteral("<table>") + row.arg(tr("Targets"), targets.toHtmlEscaped())
                             + row.arg(tr("Count"), QString::number(count))
                             + row.arg(tr("Elapsed"), QString::number(elapsed, 'f', 3) + QStringLiteral("s"))
                             + QStringLiteral("</table>"));
}

// The tab is looked up by thread, since indexes shift when tabs are removed. If the tab itself is
// gone, only the deletion remains.
void SenderPane::onSenderFinished(TerminalSender* finished)
{
    int index = -1;
    for (int i = 0; tabs_ && i < tabs_->count(); ++i) {
        if (senderAt(i) == finished)
            index = i;
    }
    if (index >= 0) {
        if (TextEdit* edit = editorAt(index)) {
            // Cleared before updateProgress is called, which hides the bar because the values are
            // missing.
            edit->setProperty("TabProgress", QVariant());
            edit->setProperty("TabTargetTitle", QVariant());
            edit->setProperty("TabTime", QVariant());
        }
        tabs_->setTabData(index, QVariant());
        tabs_->setTabIcon(index, QIcon());
        if (index == tabs_->currentIndex()) {
            setControlsEnabled(true);
            updateProgress();
        }
    }
    // Deleted from the event loop, not inside the handling of its own signal. Without this,
    // finished senders would pile up as children until the pane is destroyed.
    finished->deleteLater();
}
