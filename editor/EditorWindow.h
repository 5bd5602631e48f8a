#pragma once

#include "kit/KitWindow.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class KitGroup;
class QSplitter;
class SearchRequest;
class TextView;

// The editor kit's window: editor views in its groups, the editor's side panes
// in its docks, the find/replace pane under the views, and what is particular
// to editing files: opening them from a dialog or by a drop, saving them all,
// inserting a file into the current view, the editor actions on a tool's
// output, and turning a request of the find pane into a search in the current
// view or a find in files (through FindInFilesRunner) whose results go to the
// "::Find Result" view. GUI thread only.
class EditorWindow : public KitWindow {
    Q_OBJECT

public:
    enum SearchMode { FindMode = 0, ReplaceMode = 1, FindInFilesMode = 2, ReplaceInFilesMode = 3 };
    Q_ENUM(SearchMode)

    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // ---- Script interface
    Q_INVOKABLE qlonglong insertFileDialog();
    Q_INVOKABLE void openFileDialog(const QString& url, KitGroup* group);
    Q_INVOKABLE void openFileDialog(const QString& url) { openFileDialog(url, nullptr); }
    Q_INVOKABLE void openFileDialog() { openFileDialog(QString(), nullptr); }
    Q_INVOKABLE void saveAll();
    Q_INVOKABLE QStringList schemes() const;

    // ---- KitWindow
    QStringList barNames() const override;
    QStringList paneNames() const override;
    bool isPaneVisible(const QString& name) const override;
    void setPaneVisible(const QString& name, bool visible) override;
    qint64 runTool(const std::shared_ptr<Tool>& tool) override;
    CKitConfig* kitConfig() const override;
    void buildDefaultLayout() override;
    void onLayoutCreated() override;
    void onToolCaptured(const QString& action, const QString& stdoutText) override;
    int toolOutputLimit(const QString& action) const override;
    void onInitialized() override;

    // ---- Search pane
    // "SearchPane", "FindPane", "FindInFilesPane", "ReplacePane" or
    // "ReplaceInFilesPane", once normalised.
    static bool isSearchPaneName(const QString& name);
    // Made on first need; null where no pane class is installed.
    QWidget* searchPane();
    void showSearchPane(const QString& name, const QString& searchText);
    void hideSearchPane();
    QSplitter* bottomColumn() const { return bottomColumn_; }
    // The focused text view of the main window, else this window's current
    // view when it is a text view; null when neither.
    TextView* activeTextView() const;

Q_SIGNALS:
    void setupSearch(int searchMode, const QString& searchText);
    void lazyOpenFiles(const QStringList& paths, KitGroup* group);

public Q_SLOTS:
    void onSearchRequest(const QSharedPointer<SearchRequest>& request);
    void onSearchHighlight();
    void onSearchIncrementalReset();
    void onSearchStop();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A view's search off the GUI thread started or ended: the pane shows or
    // hides its Stop button.
    void onSearchRunningChanged(bool running);

    QSplitter* bottomColumn_ = nullptr;
    QPointer<QWidget> searchPane_;
    bool searchPaneExtended_ = false;
};
