#pragma once

#include "actions/PaletteProvider.h"
#include "kit/KitCommandPalette.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

class CommandListModel;
class KitWindow;
class LineEdit;
class ListView;
class MainWindow;
class Palette;
class QLabel;
class QModelIndex;
class QShortcut;
class SideButton;

// The command palette: a filter box over a list that drops down at the top of
// a kit window. How the text begins chooses the list (a provider's trigger,
// ">" actions, "?" help, "@" symbols of the current view, "t " terminals);
// the rest filters it. Committing a row runs the action, goes to the symbol,
// opens the terminal, fills in a trigger or lets the provider answer with a
// further list; pages stack so the user can step back. Child of its kit
// window; deletes itself when closed. GUI thread only.
class CommandPalette : public KitCommandPalette {
    Q_OBJECT

public:
    enum Mode { NoMode, ProviderMode, ActionsMode, HelpMode, SymbolsMode, TerminalsMode };

    explicit CommandPalette(QWidget* parent);
    ~CommandPalette() override;

    // Drops the pages, makes help the default list and puts the text into
    // the filter box (a space after a trailing letter or digit); the text
    // chooses the mode again even when it is already there.
    void setFilterText(const QString& text) override;

    static const QMap<QString, QString>& helpEntries();
    // The text begins with the trigger (with a space after a trailing letter or digit).
    static bool matchesTrigger(const QString& text, const QString& trigger);
    // "Window.ActivateTerminal" reads "Window: Activate Terminal".
    static QString actionDisplayName(const QByteArray& name);

    Mode mode() const { return mode_; }
    int pageCount() const { return pages_.size(); }
    ListView* listView() const { return list_; }
    LineEdit* filterEdit() const { return edit_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Page {
        QString prefix;
        QString filterText;
        QPointer<CommandListModel> model;
        std::shared_ptr<Palette> provider;
        Mode mode = NoMode;
    };

    // CommandPalette.cpp
    void createWidgets();
    void connectSignals();
    void placePopup();
    MainWindow* mainWindow() const;
    KitWindow* kitWindow() const;
    void connectTextHandler(bool on);
    void showModel(CommandListModel* model, bool clearText, bool ranking);
    void pushPage(CommandListModel* model);
    void dropPages();
    void closeAfterCommit();
    // CommandPaletteModes.cpp
    void onTextChanged(const QString& text);
    void setMode(const std::shared_ptr<Palette>& provider, Mode mode);
    ListModel::Items* buildList(Mode mode, bool* iconColumn);
    ListModel::Items* actionRows();
    ListModel::Items* helpRows();
    ListModel::Items* symbolRows();
    ListModel::Items* terminalRows();
    QJSValue sendEvent(const QString& event, const PaletteProvider::RowData& row);
    PaletteProvider::RowData currentRow() const;
    // CommandPaletteCommit.cpp
    void commit(const QModelIndex& index);
    void commitAction(QAction* action, const QString& title);
    void commitProvider(const QModelIndex& index);
    void commitTerminal(const QVariant& data);
    void onCurrentChanged();
    void goBack();
    static void gotoSymbol(MainWindow* window, const QVariant& data);

    bool committed_ = false;
    bool restoring_ = false;
    SideButton* backButton_ = nullptr;
    QShortcut* backShortcut_ = nullptr;
    LineEdit* edit_ = nullptr;
    ListView* list_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPointer<QWidget> openingFocus_;
    std::shared_ptr<Palette> provider_;
    Mode mode_ = NoMode;
    Mode defaultMode_ = HelpMode;
    QList<Page> pages_;
    // A provider's answer to filtering, shown without a page of its own.
    QPointer<CommandListModel> transientModel_;
};
