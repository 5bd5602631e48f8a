#pragma once

#include "text/layout/Window.h"

#include <QString>

#include <memory>

class QFont;
struct CompletionItemList;

// The completion list as the editor core drives it. The widget layer
// implements it on its list widget and hands one out from the editor's
// createCompletionPopup; the core makes it on the first non-empty list,
// fills, places, shows and hides it, sends it the navigation keys, and
// deletes it again for an empty list. The core owns this object: a widget
// layer whose widget may go first (with its parent) must notice that itself.
//
// Every geometry here is in the editor's client coordinates (its main
// window); mapping them to the screen is the widget layer's business.
// Item texts are shown as plain text: nothing an item holds is markup.
// GUI thread only.
class CompletionPopup {
public:
    using Rectangle = Window::Rectangle;

    virtual ~CompletionPopup();

    // Takes the list to show (null empties the list); the previous one is let go.
    virtual void setItems(std::shared_ptr<CompletionItemList> items) = 0;
    // Makes the item with the highest match value (the first of equal ones)
    // the current row; no row when every value is 0.
    virtual void selectBest() = 0;
    // -1 when no row is current.
    virtual int currentRow() const = 0;
    // The shown text of the current row; empty without one.
    virtual QString currentText() const = 0;
    virtual int maxRows() const = 0;
    virtual void setMaxRows(int rows) = 0;
    virtual void setFont(const QFont& font) = 0;
    // The size the list would take under a point: (0, 0, width, height).
    virtual Rectangle naturalRectangle(double x, double y) const = 0;
    // From the list's left edge to where an item's text starts.
    virtual double textInset() const = 0;
    virtual void setGeometry(const Rectangle& rectangle) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // A key press (a Qt key code, no modifiers) for the list's own handling.
    virtual void sendKey(int key) = 0;
};
