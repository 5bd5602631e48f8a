#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class TextEdit;

// Puts a long text into a sender's editor a slice per turn of the event loop,
// each slice with its line ends found at once rather than line by line: a
// million lines pasted or handed in by a script would otherwise hold the GUI
// while every byte is first touched. The editor is read-only until the last
// slice is in (a keystroke between two slices would land inside the text).
// A child of its editor, so it dies with it; deletes itself once filled.
// GUI thread only.
class SenderTextFeed : public QObject {
    Q_OBJECT

public:
    // Texts up to this many characters go in at once.
    static constexpr int kSliceChars = 1 << 18;

    SenderTextFeed(TextEdit* edit, const QString& text);

    // What the pane wants once the text is in: a start asked for meanwhile.
    bool startWhenFilled = false;

Q_SIGNALS:
    void filled(TextEdit* edit);

private:
    void feedSlice();
    // Where the slice from `start` ends: never between a surrogate pair, nor
    // between the CR and the LF of one line end.
    int sliceEnd(int start) const;

    TextEdit* edit_;
    QString text_;
    int next_ = 0;
    int64_t written_ = 0;
};
