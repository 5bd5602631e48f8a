#pragma once

#include <QPointer>
#include <QString>

class KitAddressBar;
class QMenu;
class QObject;
class QRegularExpression;
class QWidget;

// What a view group hears from the address bars in its tool bars.
class KitAddressBarListener {
public:
    virtual ~KitAddressBarListener() = default;
    // A segment or kit button was clicked or hovered; type is a ButtonType.
    virtual void addressButtonClicked(KitAddressBar* bar, QObject* button, int type, const QString& text) = 0;
    virtual void addressButtonHovered(KitAddressBar* bar, QObject* button, int type, const QString& text) = 0;
    // The user confirmed the address.
    virtual void addressCommitted(KitAddressBar* bar, const QString& text) = 0;
    virtual void addressTextEdited(KitAddressBar* bar, const QString& text) = 0;
    // The user asked to go back to the view.
    virtual void addressFocusViewRequested(KitAddressBar* bar) = 0;
};

// The address bar of a view group as the group drives it: a bread-crumb line
// that shows the current view's url as segments, a magic button (go to,
// reload, stop), kit buttons and drop-downs of folders or sessions. The
// address-bar layer above this one implements it on its widget, which a kit's
// "Kit" tool bar holds; the group finds it among the tool bars' widgets.
class KitAddressBar {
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
    enum MagicButtonState { GotoState = 0, ReloadState = 1, StopState = 2 };

    virtual ~KitAddressBar() = default;

    virtual QWidget* barWidget() = 0;
    // The group that hears the bar's signals; null detaches.
    virtual void setListener(KitAddressBarListener* listener) = 0;

    virtual QString text() const = 0;
    // Switches between typing (all text selected) and the segment buttons.
    virtual void setEditing(bool editing) = 0;
    virtual void setPathText(const QString& text, const QRegularExpression& separator) = 0;
    virtual void setUrlText(const QString& text, const QRegularExpression& separator) = 0;
    virtual void setMagicButtonState(MagicButtonState state) = 0;
    // Adds a kit button on the leading side, then a separator when asked.
    virtual void showKitButton(ButtonType type, bool separator) = 0;
    virtual void showCompletions() = 0;
    // A new drop-down of the folders and files, or of the sessions, below the
    // path of a segment button; recorded as the open drop-down.
    virtual QMenu* folderMenu(QObject* button, const QString& path) = 0;
    virtual QMenu* sessionMenu(QObject* button, const QString& group) = 0;
    // Shows the recorded drop-down under its segment.
    virtual void showMenu() = 0;

    // The one drop-down open in any address bar and the segment button it
    // belongs to.
    static QPointer<QMenu>& openMenu();
    static QPointer<QObject>& openMenuButton();
};
