/*
 * Builds the page that edits the list of search engines. The table is the working copy: it is
 * filled once from the option, the buttons and the engine dialog change its rows, and after a
 * change the whole table is written back. The order of the rows is the order of the stored list.
 * The methods reach the table through searchEngineTable_, so the page has to be created before
 * they are called.
 */
#include "dialogs/SettingDialog.h"

#include "app/ApplicationTheme.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/SearchEngineDialog.h"
#include "kit/KitWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon searchEngineIcon(const QString& name)
{
    // Without a theme the result is a null icon, so rows and buttons still work, just without a
    // picture.
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->icon(name) : QIcon();
}

// Column 0 shows the icon and the name and keeps the icon's name; column 1 the address.
void setSearchEngineRow(QTableWidget* table, int row, const QString& text, const QString& icon, const QString& url)
{
    // The row must already exist. setItem hands the items to the table and deletes those they
    // replace, so the same code fills a new row and rewrites an old one.
    auto* name = new QTableWidgetItem(searchEngineIcon(icon), text);
    // A QIcon cannot be turned back into its name, so the name is kept beside it for saving and
    // for the dialog.
    name->setData(Qt::UserRole, icon);
    table->setItem(row, 0, name);
    table->setItem(row, 1, new QTableWidgetItem(url));
}

} // namespace

CategoryPage* SettingDialog::createSearchPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    auto* label = new QLabel(tr("Search &Engines:"), page);
    // The member is set before loadSearchEngines runs, because that method takes the table from
    // it.
    searchEngineTable_ = new QTableWidget(page);
    label->setBuddy(searchEngineTable_);
    QTableWidget* table = searchEngineTable_;
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Engine"), tr("Query URL")});
    // Cells cannot be edited in place, so a change has to pass through the dialog, where it is
    // also saved.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and single selection the current row is the one the buttons act on.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft);
    header->show();
    table->verticalHeader()->hide();

    auto* add = new QPushButton(tr("&Add..."), page);
    auto* modify = new QPushButton(tr("&Modify..."), page);
    auto* remove = new QPushButton(tr("&Remove"), page);
    QToolButton* up = createToolButton(tr("Move &Up"), QStringLiteral("tovik::up"));
    QToolButton* down = createToolButton(tr("Move &Down"), QStringLiteral("tovik::down"));
    auto* buttons = new QHBoxLayout;
    for (QWidget* button : {static_cast<QWidget*>(add), static_cast<QWidget*>(modify),
                            static_cast<QWidget*>(remove), static_cast<QWidget*>(up), static_cast<QWidget*>(down)})
        buttons->addWidget(button);
    layout->addWidget(label);
    layout->addWidget(table);
    layout->addLayout(buttons);
    layout->addStretch();

    // Loading precedes the connections to the model, so these insertions do not update the
    // buttons; the direct call of offerButtons further down does that once.
    loadSearchEngines();
    connect(add, &QPushButton::clicked, this, &SettingDialog::addSearchEngine);
    connect(modify, &QPushButton::clicked, this, &SettingDialog::modifySearchEngine);
    connect(remove, &QPushButton::clicked, this, &SettingDialog::removeSearchEngine);
    connect(up, &QToolButton::clicked, this, [this] {
        const int row = searchEngineTable_->currentRow();
        // Covers both the first row and -1, which means that no row is current.
        if (row < 1)
            return;
        moveSearchEngineRow(row, row - 1);
        saveSearchEngines();
    });
    connect(down, &QToolButton::clicked, this, [this] {
        const int row = searchEngineTable_->currentRow();
        // The last row has nothing below it to change places with.
        if (row < 0 || row >= searchEngineTable_->rowCount() - 1)
            return;
        moveSearchEngineRow(row, row + 1);
        saveSearchEngines();
    });
    // A double click is passed on as a click of the modify button and so ends in the same method.
    connect(table, &QTableWidget::cellDoubleClicked, modify, &QPushButton::clicked);
    // A button that would find no row to act on is off.
    const auto offerButtons = [table, modify, remove, up, down] {
        // With three rows, row 0 allows moving down only, row 1 both ways and row 2 up only; -1
        // turns off everything but adding.
        const int row = table->currentRow();
        modify->setEnabled(row >= 0);
        remove->setEnabled(row >= 0);
        up->setEnabled(row > 0);
        down->setEnabled(row >= 0 && row < table->rowCount() - 1);
    };
    connect(table, &QTableWidget::currentCellChanged, page, offerButtons);
    // Adding a row below the current last one makes moving down possible although the current cell
    // has not changed, so the row count has to be watched as well.
    connect(table->model(), &QAbstractItemModel::rowsInserted, page, offerButtons);
    connect(table->model(), &QAbstractItemModel::rowsRemoved, page, offerButtons);
    offerButtons();

    page->setInitialFocusWidget(table);
    chainTabOrder({table, add, modify, remove, up, down});
    return page;
}

// Appends to the table, so it expects to find it empty.
void SettingDialog::loadSearchEngines()
{
    QTableWidget* table = searchEngineTable_;
    for (const QVariant& element : kitWindow_->option("application.searchEngines").toList()) {
        const QVariantMap engine = element.toMap();
        const QString text = engine.value("text").toString();
        const QString icon = engine.value("icon").toString();
        const QString url = engine.value("url").toString();
        // An entry without a name or an address gets no row. As saving writes just the rows, the
        // next save drops such an entry from the option.
        if (text.isEmpty() || url.isEmpty())
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        setSearchEngineRow(table, row, text, icon, url);
    }
    table->resizeRowsToContents();
}

void SettingDialog::saveSearchEngines()
{
    // Rebuilds the list from the cells, with the same three names that loadSearchEngines looks up.
    // The icon comes from the user data of column 0, not from the picture.
    QJsonArray engines;
    for (int row = 0; row < searchEngineTable_->rowCount(); ++row) {
        engines.append(QJsonObject{{"text", searchEngineCell(row, 0, Qt::DisplayRole)},
                                   {"icon", searchEngineCell(row, 0, Qt::UserRole)},
                                   {"url", searchEngineCell(row, 1, Qt::DisplayRole)}});
    }
    kitWindow_->setOption("application.searchEngines", QVariant(engines));
}

// The row -1 tells applySearchEngineDialog to append.
void SettingDialog::addSearchEngine()
{
    auto* dialog = new SearchEngineDialog(this);
    dialog->setIconFile(QStringLiteral("logo::label"));
    openSearchEngineDialog(dialog, -1);
}

void SettingDialog::modifySearchEngine()
{
    // The row number is remembered until the dialog finishes. It stays valid because the open
    // dialog is modal to this window and keeps the user from moving or removing rows.
    const int row = searchEngineTable_->currentRow();
    if (row < 0)
        return;
    auto* dialog = new SearchEngineDialog(this);
    dialog->setText(searchEngineCell(row, 0, Qt::DisplayRole));
    dialog->setIconFile(searchEngineCell(row, 0, Qt::UserRole));
    dialog->setUrl(searchEngineCell(row, 1, Qt::DisplayRole));
    openSearchEngineDialog(dialog, row);
}

void SettingDialog::removeSearchEngine()
{
    const int row = searchEngineTable_->currentRow();
    if (row >= 0)
        searchEngineTable_->removeRow(row);
    saveSearchEngines();
}

// open() returns at once, so the result is handled in the signal. A cancelled dialog changes
// neither the table nor the option.
void SettingDialog::openSearchEngineDialog(SearchEngineDialog* dialog, int row)
{
    connect(dialog, &QDialog::finished, this, [this, dialog, row](int result) {
        if (result == QDialog::Accepted)
            applySearchEngineDialog(dialog, row);
    });
    dialog->open();
}

void SettingDialog::applySearchEngineDialog(SearchEngineDialog* dialog, int row)
{
    QTableWidget* table = searchEngineTable_;
    // The row count is the index just past the end: with three engines the new one goes to row 3.
    if (row < 0) {
        row = table->rowCount();
        table->insertRow(row);
    }
    setSearchEngineRow(table, row, dialog->text(), dialog->iconFile(), dialog->url());
    table->resizeRowToContents(row);
    saveSearchEngines();
}

void SettingDialog::moveSearchEngineRow(int row, int destination)
{
    QTableWidget* table = searchEngineTable_;
    // Both cells are taken out before either is put back. takeItem gives up ownership without
    // deleting, whereas setItem on an occupied cell would delete the item there. The two rows are
    // exchanged, which equals a move because the callers pass neighbouring rows.
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* from = table->takeItem(row, column);
        QTableWidgetItem* to = table->takeItem(destination, column);
        table->setItem(destination, column, from);
        table->setItem(row, column, to);
    }
    // Selecting the engine at its new place lets repeated clicks carry it further, and the change
    // of the current cell updates the buttons.
    table->selectRow(destination);
}

QString SettingDialog::searchEngineCell(int row, int column, int role) const
{
    // An empty cell has no item and yields an empty text.
    const QTableWidgetItem* item = searchEngineTable_->item(row, column);
    return item ? item->data(role).toString() : QString();
}

QToolButton* SettingDialog::createToolButton(const QString& text, const QString& iconName)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(searchEngineIcon(iconName));
    // A tool button shows only its icon by default. The text supplies the shortcut and takes the
    // icon's place if the theme has none.
    button->setText(text);
    button->setToolTip(text);
    return button;
}
