#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QStackedWidget;

// A dialog's pages by category key, each built on its first request and
// shown in the dialog's page stack from then on. A key without a page is
// remembered as such, so it is never tried again. The pages belong to the
// dialog (and, once shown, to its stack); the map only points at them.
class CategoryPageMap {
public:
    using Builder = std::function<QWidget*()>;

    // The page of the key; on the key's first request it is what build
    // returns (null for none).
    QWidget* page(const QByteArray& key, const Builder& build);
    bool contains(const QByteArray& key) const { return pages_.count(key) != 0; }

    // Puts the page into the stack unless it is there and makes it current;
    // a null page leaves the stack showing what it showed. True when shown.
    static bool show(QStackedWidget* stack, QWidget* page);
    // Gives the focus to the initial control of the stack's current page.
    static void focusInitialWidget(QStackedWidget* stack);
    // The stack in a frameless scroll area, which the dialog lays out in its
    // place: a page taller or wider than the dialog can be (a small screen, a
    // large scale) scrolls instead of squeezing its rows onto each other.
    static QWidget* scrolling(QStackedWidget* stack);

private:
    std::map<QByteArray, QPointer<QWidget>> pages_;
};
