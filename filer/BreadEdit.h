#pragma once

#include "widgets/LineEdit.h"

#include <QList>
#include <QPointer>
#include <QRegularExpression>

class BreadButton;
class QTimer;
class SideButton;

// The line of a BreadCrumb. In edit mode it is a plain line edit; in crumb
// mode it splits its text at the separator pattern into crumbs (a chevron,
// then text crumbs with arrows between them) and paints them as tool
// buttons, shortening and then hiding crumbs from the left when they do not
// fit. Clicks and hovers on crumbs and kit buttons come out as signals that
// the view group turns into crumb menus. GUI thread only; owned by its
// BreadCrumb.
class BreadEdit : public LineEdit {
    Q_OBJECT

public:
    enum AddressKind { NoAddress = 0, LocalPathAddress = 1, UrlAddress = 2 };

    explicit BreadEdit(QWidget* parent);
    ~BreadEdit() override;

    void setAddress(const QString& text, const QRegularExpression& separator);
    void setAddressKind(AddressKind kind);
    AddressKind addressKind() const { return addressKind_; }
    // Marks one crumb "important" once the crumbs show the current text:
    // the last one, or the text crumb that equals the url's host.
    void markImportant(bool last);
    void setEditText(const QString& text);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    // The paths of the collapsed text crumbs, deepest first.
    QStringList crumbPaths() const;
    const QList<BreadButton*>& buttons() const { return buttons_; }
    int collapsedCount() const { return collapsedCount_; }
    BreadButton* buttonAt(const QPoint& point) const;
    int buttonPosition(const QObject* crumb) const;
    // Rebuilds the crumbs when the text changed, then fits them.
    void relayout();

    SideButton* addKitButton(int type, bool right);
    SideButton* magicButton() const { return magicButton_; }
    int magicButtonState() const;
    void setMagicButtonState(int state);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void buttonClicked(QObject* button, int type, const QString& text);
    void buttonHovered(QObject* button, int type, const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    BreadButton* createButton(int type, int segmentEnd, const QString& text);
    void rebuildButtons();
    void assignPriorities();
    void fitButtons();
    // Hides crumbs from the left until overflow pixels are saved.
    void collapseCrumbs(int overflow);
    // Hides the crumbs after the last hidden one and before end while
    // overflow is positive; returns what is left of it.
    int hideCrumbsUpTo(int end, int overflow);
    // Gives up to room pixels back to the shortened crumbs that are not hidden.
    void regrowVisibleCrumbs(int room);
    void applyImportantMark();
    void onClickTimer();
    void onKitButtonClicked(SideButton* button);
    void onMenuMouseMove(QMouseEvent* event);
    QString addressUpTo(const BreadButton* button) const;
    BreadButton* activeButton() const;

    bool editing_ = false;
    QRegularExpression separatorPattern_;
    AddressKind addressKind_ = NoAddress;
    bool segmentsDirty_ = true;
    QList<BreadButton*> buttons_;
    int collapsedCount_ = 0;
    QPointer<BreadButton> pressedButton_;
    QPointer<BreadButton> hoveredButton_;
    // 0 none, 1 the last crumb, 2 the crumb of the url's host.
    int importantMark_ = 0;
    bool measuring_ = false;
    SideButton* propertyButton_ = nullptr;
    SideButton* magicButton_ = nullptr;
    QTimer* clickTimer_ = nullptr;
    QTimer* relayoutTimer_ = nullptr;
    QTimer* styleTimer_ = nullptr;
    QTimer* menuCloseTimer_ = nullptr;
    QTimer* magicIconTimer_ = nullptr;

    friend class BreadCrumb;
};
