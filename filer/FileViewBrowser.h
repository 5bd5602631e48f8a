#pragma once

#include "panes/FileBrowser.h"

class FileView;

// The filer pane's file browser: a file view over the pane's transfer back
// end, answering the pane in the pane's own terms.
class FileViewBrowser : public FileBrowser {
    Q_OBJECT

public:
    explicit FileViewBrowser(QWidget* parent = nullptr);

    // Hands the filer pane this browser for every back end it shows.
    static void install();

    FileView* view() const { return view_; }

    QObject* transfer() const override;
    void setTransfer(QObject* transfer) override;
    void setFilterEdit(FilterEdit* edit) override;
    void cd(const QString& path, bool addRecent) override;
    QString currentPath() const override;
    QStringList selectedNames() const override;
    QStringList selectedPaths() const override;
    QStringList recentPaths() const override;
    bool canGoBackward() const override;
    bool canGoForward() const override;
    void goBackward() override;
    void goForward() override;
    bool hasSelection() const override;
    bool highSpeed() const override;
    void setHighSpeed(bool on) override;
    void openSelected(bool useDefaultEditor) override;
    void openWithDefaultEditor() override;
    void setDefaultEditor() override;
    void requestHiddenItemsVisible(bool visible) override;
    void removeSelection() override;
    void moveSelection() override;
    void showProperties() override;
    void createEntry(int code) override;
    void renameCurrent() override;
    void transferSelectionTo(const QString& folder) override;
    void removeNestedSources(QStringList& sources, const QString& destination) override;
    void setSortIndicator(int column, Qt::SortOrder order) override;

private:
    FileView* view_;
};
