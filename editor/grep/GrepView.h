#pragma once

#include "kit/KitView.h"
#include "text/widgets/TextView.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>

class GrepSnapshot;
class MessageBar;

// The result tab of find and replace in files ("::Find Result"): a
// read-only text view into which the pieces of each run's result text are
// inserted as they come, the newest run on top and the earlier runs folded
// below it. A double click on a result line opens the line's file in the
// window and shows the line. As a kit view it has a tab, a state, a saved
// view state and the script operations of every view.
//
// GUI thread only.
class GrepView : public TextView, public KitView {
    Q_OBJECT

public:
    explicit GrepView(QWidget* parent = nullptr);
    ~GrepView() override;

    // ---- Script interface
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return closeView(force); }
    Q_INVOKABLE bool close() { return closeView(false); }
    Q_INVOKABLE void closeMessageBar(const QString& id) { KitView::closeMessageBar(id); }
    Q_INVOKABLE QString groupName() const { return KitView::groupName(); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::path(); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE void setTabIcon(const QIcon& icon) { KitView::setTabIcon(icon); }
    Q_INVOKABLE void setTabText(const QString& text) { KitView::setTabText(text); }
    Q_INVOKABLE QIcon tabIcon() const { return KitView::tabIcon(); }
    Q_INVOKABLE QString tabText() const { return KitView::tabText(); }
    Q_INVOKABLE void showMessageBar(const QVariantMap& message) override { showMessageBars(message); }
    Q_INVOKABLE int caretVirtualSpace() const;
    Q_INVOKABLE int scrollbackLimit() const;
    Q_INVOKABLE int scrollbackLines() const;

    // ---- The runs
    // Inserts a piece of a run's result text where the run's text goes.
    void appendSnapshot(const QSharedPointer<GrepSnapshot>& snapshot);
    // Before a new run: the text so far is folded below a blank line and the
    // new run's text goes on top.
    void prepareNewRun();
    // Opens the file of a result line at its line; other lines do nothing.
    void openHit(int64_t line);
    void applyGrepScheme(const QString& name);

    // ---- KitView
    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override;
    QString kind() const override;
    QString toolTip() const override { return KitView::toolTip(); }
    bool isResultView() const override { return true; }
    bool load(const QString& url) override;
    bool prepareUrl(const QString& url) override;
    void shareFrom(KitView* source) override;
    CKitConfig* kitConfig() const override;
    QString title() const override;
    void updateWindowFilePath() override;
    QWidget* createPropertyWidget() override;
    void initialize() override;
    bool confirmClose() override { return true; }
    QByteArray saveState() const override { return viewState(); }
    bool restoreState(const QByteArray& state, bool force) override;
    void onMagicButton(int) override {}
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override { Q_EMIT ready(); }

Q_SIGNALS:
    void ready();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void onSaveStateChanged(bool dirty) override;

private:
    void showPendingHit();

    int64_t insertionPosition_ = 0;
    // The file view that a double-clicked hit waits for, its ready signal's
    // tie to this view, and the hit's line.
    QPointer<TextView> pendingHitView_;
    QMetaObject::Connection pendingHit_;
    qlonglong pendingHitLine_ = -1;
};
