#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class PreeditHost;

// The input method's composition text shown at the main caret: one cell per
// character with its input-method attribute, laid out from the caret's x and
// wrapped at the editor's wrap width, so a long composition goes on in rows
// below the caret line. The editor core owns one and gives it a host (its
// caret, geometry and repaint requests); without a host the cells are kept
// but neither measured nor repainted. GUI thread only.
class PreeditText {
public:
    struct Cell {
        QString text;
        int64_t row = 0;
        // x of the left edge in text coordinates; -1 until laid out.
        double x = -1.0;
        // Advance width; -1 until measured.
        double width = -1.0;
        // 1 plain, 2 single underline, 6 dashed or dotted, 11 wavy, 15 background.
        int32_t attribute = 1;
        // Index of the cell in the composition.
        int32_t column = 0;
    };

    PreeditText();
    virtual ~PreeditText();

    void setHost(PreeditHost* host) { host_ = host; }

    // attributes holds one code per UTF-16 unit of text.
    void setText(const QString& text, const QByteArray& attributes);
    const QString& text() const { return text_; }
    bool isEmpty() const { return cells_.isEmpty(); }
    virtual void layout();
    // Every width back to unmeasured, then a new layout (fonts may have changed).
    void invalidateWidths();

    const QList<Cell>& cells() const { return cells_; }
    QList<Cell>& cells() { return cells_; }
    // Cursor 0 selects the last cell; otherwise the cell whose end in UTF-16
    // units first reaches the cursor; the empty cell when none does.
    Cell cellAtCursor() const;
    // Index of that cell, -1 for the empty cell.
    int32_t cursorCellIndex() const;
    int32_t rowCount() const;
    bool isActive() const { return !cells_.isEmpty(); }

    double originX() const { return originX_; }
    // Stores x; lays out again when it changed and is not negative.
    void setOrigin(double x);
    // Stores x without a layout (the caller lays out when ready).
    void setOriginX(double x) { originX_ = x; }
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double width);
    int32_t cursor() const { return cursor_; }
    void setCursor(int32_t cursor) { cursor_ = cursor; }

    // Where the input method's caret is, in client coordinates.
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };
    Point caretPoint() const;
    void repaintArea();
    void repaintCursorRow();
    void ensureVisible();

private:
    bool cellVisible(const Cell& cell) const;

    PreeditHost* host_ = nullptr;
    QString text_;
    QList<Cell> cells_;
    int32_t cursor_ = 0;
    double originX_ = -1.0;
    double availableWidth_ = -1.0;
};
