#pragma once

#include "kit/KitPane.h"
#include "kit/SearchPaneAccess.h"

#include <QSharedPointer>

#include <functional>
#include <memory>

class ComboBox;
class DeluxeRegex;
class LineEdit;
class QGridLayout;
class QLabel;
class QPushButton;
class QTextCodec;
class QTimer;
class QToolButton;
class SearchRequest;
class SwitchButton;
struct CodecDescriptor;

// The find and replace panel of the editor and terminal windows: Find,
// Replace and Where rows, seven option toggles, four modes (find, replace,
// find in files, replace in files) and the kit's shared histories. It does
// no searching: each action fills its one request record and emits
// searchRequest; the window runs it. Typing searches incrementally after a
// pause. The window reads the Where text and the base folder of a find in
// files with the request. GUI thread only.
class SearchPane : public KitPane, public SearchPaneAccess {
    Q_OBJECT
    Q_PROPERTY(int searchMode READ searchMode)
    Q_PROPERTY(bool highlightRequested READ highlightRequested)
    Q_PROPERTY(bool inSelection READ inSelection)
    Q_PROPERTY(bool enterSearchesBackward READ enterSearchesBackward WRITE setEnterSearchesBackward)
    Q_PROPERTY(QString whereText READ whereText)
    Q_PROPERTY(QString baseFolder READ baseFolder)

public:
    enum SearchMode { FindMode = 0, ReplaceMode = 1, FindInFilesMode = 2, ReplaceInFilesMode = 3 };
    enum Toggle { RegexToggle, CaseToggle, WordToggle, SelectionToggle, IncrementalToggle, WrapToggle, ContextToggle };

    explicit SearchPane(QWidget* window);
    ~SearchPane() override;

    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    QList<QWidget*> focusChain() const override;
    int escapeAction() const override { return 0; }
    void initialize() override {}
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override;

    int searchMode() const override { return mode_; }
    bool highlightRequested() const override { return highlightWanted_; }
    bool inSelection() const override;
    bool enterSearchesBackward() const { return backward_; }
    void setEnterSearchesBackward(bool backward) override { backward_ = backward; }
    QString whereText() const override { return whereText_; }
    QString baseFolder() const override { return baseFolder_; }

    Q_INVOKABLE void setDocumentPath(const QString& url) override;
    Q_INVOKABLE std::shared_ptr<DeluxeRegex> compilePattern(QTextCodec* codec, const CodecDescriptor* descriptor) override;
    void connectHandlers(QObject* receiver, const Handlers& handlers) override;
    int optionWord(bool incremental) const;
    SwitchButton* toggle(int index) const { return toggles_[index]; }
    QPushButton* button(int index) const { return buttons_[index]; }
    LineEdit* findEdit() const { return edits_[0]; }
    LineEdit* replaceEdit() const { return edits_[1]; }
    LineEdit* whereEdit() const { return edits_[2]; }
    QStringList historyOf(int which) const;
    QSharedPointer<SearchRequest> request() const { return request_; }

    // Stand-in for the folder dialog of the Browser button, so that headless
    // runs never block. Arguments: parent, start folder; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget*, const QString&)>;
    static void setFolderChooser(FolderChooser chooser);

public Q_SLOTS:
    void search(int actionType, bool matchIncremental = false, int delay = 0);
    // While the view's search runs off the GUI thread: the Stop button shows,
    // and it and Escape stop the search instead of closing the pane.
    void setSearchRunning(bool running) override;
    void doSearch(bool forward, const QString& findText) override;
    void setupSearch(int searchMode, const QString& searchText) override;

Q_SIGNALS:
    void searchRequest(QSharedPointer<SearchRequest> pGrep);
    void searchHighlight();
    void searchIncrementalReset();
    void searchStop();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Return and Enter in the three fields reach the pane before the combo boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browseWhere();

    bool pressEnter(QKeyEvent* event, int field);
    void createWidgets();
    void createLayout();
    void connectSignals();
    void retranslate();
    void setMode(int mode);
    void setGridRowVisible(int row, bool visible);
    void preferLiteral(const QString& text);
    bool validateFindText(QString* error);
    bool refreshHighlight();
    void onFindChanged();
    void addHistory(int which, const QString& text);
    void fillCombo(int which);
    void showStatus(const QString& text, Tovik::MessageLevel level);
    bool isDocumentMode() const { return mode_ == FindMode || mode_ == ReplaceMode; }
    bool isReplaceMode() const { return mode_ == ReplaceMode || mode_ == ReplaceInFilesMode; }

    QLabel* labels_[3] = {};
    LineEdit* edits_[3] = {};
    ComboBox* combos_[3] = {};
    QPushButton* buttons_[7] = {};
    SwitchButton* toggles_[7] = {};
    QToolButton* closeButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    bool searchRunning_ = false;
    QGridLayout* grid_ = nullptr;
    int mode_ = ReplaceInFilesMode;
    QSharedPointer<SearchRequest> request_;
    QString lastFilePath_;
    QString whereText_;
    QString baseFolder_;
    bool backward_ = false;
    bool highlightWanted_ = false;
    QTimer* requestTimer_ = nullptr;
};
