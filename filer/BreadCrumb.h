#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class BreadEdit;
class BreadMenu;
class Completer;
class QAbstractItemModel;
class QMenu;
class QRegularExpression;

// The address widget of a view group: one BreadEdit showing the current
// view's address as crumbs or as editable text, kit buttons at its sides and
// a suggestion pop-up below it. What a chosen suggestion does is left to the
// subclass. The crumb menus (one for the whole program) are made here too.
// GUI thread only.
class BreadCrumb : public QWidget {
    Q_OBJECT

public:
    enum ButtonType {
        ChevronButton = 0,
        TextButton = 1,
        ArrowButton = 2,
        EditorButton = 3,
        TerminalButton = 4,
        FilerButton = 5,
        PropertyButton = 6,
        MagicButton = 7,
    };
    Q_ENUM(ButtonType)
    enum MagicButtonState { GotoState = 0, ReloadState = 1, StopState = 2 };
    Q_ENUM(MagicButtonState)

    explicit BreadCrumb(QWidget* parent = nullptr);
    ~BreadCrumb() override;

    BreadEdit* edit() const { return edit_; }

    void setAddress(const QString& text, const QRegularExpression& separator);
    void setLocalPath(const QString& text);
    void setUrl(const QString& text, bool markLast);
    void setSessionUrl(const QString& text);
    void setEditText(const QString& text);
    void editAddress();
    QString text() const;
    void setCursorPosition(int position);
    MagicButtonState magicButtonState() const;
    void setMagicButtonState(MagicButtonState state);
    QStringList crumbPaths() const;

    // Crumb menus. The owner is the crumb whose menu is shown, or was hidden
    // less than the close delay ago.
    BreadMenu* createMenu(QObject* crumb);
    BreadMenu* fillFolderMenu(QObject* crumb, const QString& address);
    BreadMenu* fillSessionMenu(QObject* crumb, const QString& address);
    static void closeMenu();
    static bool isMenuHidden();
    static QMenu* openMenu();
    static QObject* menuOwner();

    void showCompleter(const QRect& rect, QAbstractItemModel* model);
    void hideCompleter();
    Completer* completer() const;

public slots:
    void showKitButton(BreadCrumb::ButtonType type, bool separator = false);
    void showMenu();

signals:
    void buttonClicked(QObject* button, BreadCrumb::ButtonType type, const QString& text);
    void buttonHovered(QObject* button, BreadCrumb::ButtonType type, const QString& text);
    void committed(const QString& text);
    void completerRequested(bool visible);
    void textEdited(const QString& text);

protected:
    virtual void onCompleterActivated(const QModelIndex& index) = 0;
    virtual void onCompleterHighlighted(const QModelIndex& index) = 0;
    virtual void onCompleterTabPressed(const QModelIndex& index) = 0;

private:
    BreadEdit* edit_ = nullptr;
    QPointer<Completer> completer_;
};
