#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// The input method's composition text shown at the main caret, split into
// cells (one per character) with their place relative to the caret. One per
// editor; GUI thread only. The real layout measures the cells with the view's
// fonts; this one gives every cell one column and no width until measured.
class PreeditText {
public:
    struct Cell {
        QString text;
        int32_t row = 0;
        int32_t column = 0;
        double x = -1.0;
        double width = 0.0;
    };

    PreeditText();
    virtual ~PreeditText();

    void setText(const QString& text, const QByteArray& attributes);
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    virtual void layout();

    const QList<Cell>& cells() const { return cells_; }
    QList<Cell>& cells() { return cells_; }
    // The cell holding the input method's cursor (the cursor less 1, kept within the cells).
    int32_t cursorCellIndex() const;
    Cell cellAtCursor() const;
    int32_t rowCount() const;
    bool isActive() const { return !text_.isEmpty() && cursor_ > 0; }

    double originX() const { return originX_; }
    void setOriginX(double x) { originX_ = x; }
    int32_t cursor() const { return cursor_; }
    void setCursor(int32_t cursor) { cursor_ = cursor; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }

private:
    QString text_;
    QByteArray attributes_;
    QList<Cell> cells_;
    double originX_ = -1.0;
    int32_t cursor_ = 0;
    uint32_t flags_ = 0;
};
