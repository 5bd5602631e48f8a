#pragma once

#include "dialogs/CategoryPageMap.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariant>

class CategoryPage;
class CategoryTree;
class ComboBox;
class KitWindow;
class LineEdit;
class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SearchEngineDialog;
class SessionChoiceCombo;
class SessionChoiceModel;

// The global settings of one kit window: a tree of categories beside the page
// of the current one. There is no OK or Cancel: every control writes its
// setting while the user edits it (numbers and free text one second after the
// last change) through the window's kit-scoped keys, so the same page edits
// terminal.text.wrapMode in a terminal window and editor.text.wrapMode in an
// editor window. Closing writes what is pending and then the user settings
// file. Deletes itself when closed; GUI thread only.
//
// The implementation is spread by concern: SettingDialog.cpp (frame and
// writes), SettingDialogEditors.cpp (the bound controls) and one file per
// group of pages (SettingDialogAppPages.cpp, SettingDialogSearchPage.cpp,
// SettingDialogTabsPages.cpp, SettingDialogTextPages.cpp).
class SettingDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingDialog(KitWindow* kitWindow);
    ~SettingDialog() override;

    KitWindow* kitWindow() const { return kitWindow_; }
    CategoryTree* categoryTree() const { return categoryTree_; }
    QStackedWidget* pageStack() const { return pageStack_; }
    QLabel* restartNote() const { return restartNote_; }

    // The write path of every control: at once for a delay of 0, otherwise
    // one second after the last delayed write of any key.
    void setOption(const char* key, const QVariant& value, int delay);
    void flushPendingOptions();
    void done(int result) override;

    // The page of a category by its untranslated name, built on first request;
    // null for a name without page.
    QWidget* categoryPage(const QString& name);
    void showCategoryPage(const QString& name);

    // ---- Bound controls (SettingDialogEditors.cpp)
    // Every bound control names its setting key in this property; a radio
    // button also names the value it stands for.
    static constexpr const char* settingKeyProperty = "settingKey";
    static constexpr const char* settingValueProperty = "settingValue";
    QCheckBox* createCheckBox(const QString& text, const char* key);
    ComboBox* createComboBox(const char* key, const QString& objectName = QString());
    QSpinBox* createSpinBox(const char* key, int minimum, int maximum);
    QDoubleSpinBox* createDoubleSpinBox(const char* key, double minimum, double maximum);
    static void configureDoubleSpinBox(QDoubleSpinBox* box, int decimals, double singleStep, const QString& suffix,
                                       const QString& specialValueText);
    LineEdit* createColumnMarkerEdit(const QString& objectName = QString());
    static void setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled);

private:
    void createWidgets();
    void connectSignals();
    void createCategoryTree();
    void updateRestartNote(QWidget* page);

    // Editors
    void selectComboValue(ComboBox* box, const QString& stored, const QByteArray& key);
    void onComboActivated(ComboBox* box, const QByteArray& key, int index);

    // Page layout shared by every builder: a page whose vertical layout the
    // builder fills, and group boxes holding a form each.
    CategoryPage* newPage(QVBoxLayout** layout);
    static QFormLayout* addGroup(QVBoxLayout* pageLayout, const QString& title);
    static void chainTabOrder(const QList<QWidget*>& widgets);

    // Pages (SettingDialogAppPages.cpp)
    CategoryPage* createApplicationPage();
    CategoryPage* createAppearancePage();
    CategoryPage* createEditorPage();
    CategoryPage* createSecurityPage();
    CategoryPage* createFilerPage();
    CategoryPage* createQuickBarPage();
    SessionChoiceCombo* createSessionComboBox(const char* key);

    // Page "Search" (SettingDialogSearchPage.cpp)
    CategoryPage* createSearchPage();
    void loadSearchEngines();
    void saveSearchEngines();
    void addSearchEngine();
    void modifySearchEngine();
    void removeSearchEngine();
    void openSearchEngineDialog(SearchEngineDialog* dialog, int row);
    void applySearchEngineDialog(SearchEngineDialog* dialog, int row);
    void moveSearchEngineRow(int row, int destination);
    QString searchEngineCell(int row, int column, int role) const;
    QToolButton* createToolButton(const QString& text, const QString& iconName);

    // Pages (SettingDialogTabsPages.cpp)
    CategoryPage* createTabsPage();
    CategoryPage* createTerminalPage();
    CategoryPage* createMouseTrackingPage();

    // Pages (SettingDialogTextPages.cpp)
    CategoryPage* createTextPage();
    CategoryPage* createBinaryPage();
    CategoryPage* createCaretPage();
    CategoryPage* createFontPage();
    CategoryPage* createHighlightPage();
    CategoryPage* createIndentationPage();
    CategoryPage* createLineEndingPage();
    CategoryPage* createWrapPage();

    KitWindow* const kitWindow_;
    QMap<QString, QVariant> pendingOptions_;
    QTimer* pendingTimer_ = nullptr;
    QLabel* restartNote_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    CategoryTree* categoryTree_ = nullptr;
    CategoryPageMap pages_;
    QTableWidget* searchEngineTable_ = nullptr;
    // The stored sessions the four start-up boxes offer.
    SessionChoiceModel* sessionChoices_ = nullptr;
};

// Makes KitWindow::openSettings open this dialog over the window. The program
// calls it once at start-up, after the window framework's hooks are in place.
void installSettingDialog();
