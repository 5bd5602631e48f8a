#pragma once

#include "filer/BreadCrumb.h"
#include "kit/KitAddressBar.h"
#include "widgets/ListModel.h"

#include <memory>

class AddressListModel;
class FolderListing;
class KitGroup;
class KitWindow;
class QTimer;

// The BreadCrumb of a view group's "Kit" tool bar. As the user types, or
// asks for the list, it builds scored suggestions from the window's open
// views, its recent list, folders and stored sessions, and turns a chosen
// one into a committed address or a switch to an open tab. It is the
// window framework's KitAddressBar: the view group drives it through that.
// GUI thread only.
class AddressBar : public BreadCrumb, public KitAddressBar {
    Q_OBJECT

public:
    explicit AddressBar(QWidget* parent = nullptr);

    void showCompletion();
    AddressListModel* createCompletionModel();
    // The ordered suggestion rows; the command palette calls it with an
    // empty text.
    static std::unique_ptr<ListModel::Items> buildAddressItems(const QString& text, KitWindow* window, KitGroup* group);
    // The same with the folders taken from a background listing: what has
    // been listed so far.
    static std::unique_ptr<ListModel::Items> buildAddressItems(const QString& text, KitWindow* window, KitGroup* group,
                                                               FolderListing* listing);

    using BreadCrumb::setMagicButtonState;
    using BreadCrumb::showKitButton;

    // KitAddressBar
    QWidget* barWidget() override { return this; }
    void setListener(KitAddressBarListener* listener) override;
    QString text() const override { return BreadCrumb::text(); }
    void setEditing(bool editing) override;
    void setPathText(const QString& text, const QRegularExpression& separator) override;
    void setUrlText(const QString& text, const QRegularExpression& separator) override;
    void setMagicButtonState(KitAddressBar::MagicButtonState state) override;
    void showKitButton(KitAddressBar::ButtonType type, bool separator) override;
    void showCompletions() override { showCompletion(); }
    QMenu* folderMenu(QObject* button, const QString& path) override;
    QMenu* sessionMenu(QObject* button, const QString& group) override;
    void showMenu() override { BreadCrumb::showMenu(); }

signals:
    void focusViewRequest();

protected:
    void onCompleterActivated(const QModelIndex& index) override;
    void onCompleterHighlighted(const QModelIndex& index) override;
    void onCompleterTabPressed(const QModelIndex& index) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeSuggestionText(const QModelIndex& index);
    static bool isSuggestion(const QModelIndex& index);

    KitAddressBarListener* listener_ = nullptr;
    FolderListing* listing_ = nullptr;
    QTimer* relistTimer_ = nullptr;
    // A list was asked for while it had no rows: the folder being typed
    // may still be listing.
    bool awaitingListing_ = false;
    QString awaitedText_;
};
