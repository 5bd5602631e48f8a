#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>

#include <memory>

class Uint8RunStyles;

// A batch of find-in-files output on its way from the search thread to the
// result view: the plain text and, as runs, which bytes are highlighted and
// how (kind 1, 2 or 3; 0 elsewhere).
//
// The search writes its output with in-band markers: ESC BS and a digit 1-3
// open a highlight, ESC BS and one more byte close it. Bytes of the searched
// files go through escape() first, so that a file that holds ESC BS itself
// loses nothing and gains no highlight: its ESC BS is written as ESC BS ESC.
class GrepSnapshot {
public:
    GrepSnapshot();
    ~GrepSnapshot();
    GrepSnapshot(const GrepSnapshot&) = delete;
    GrepSnapshot& operator=(const GrepSnapshot&) = delete;

    // Appends marked output; later highlights land at the offsets of the grown text.
    void appendMarked(const QByteArray& input);
    // Searched bytes made safe to stand between markers.
    static QByteArray escape(const QByteArray& plain);
    // The same, appended to out.
    static void appendEscaped(QByteArray& out, const char* plain, int size);
    static void registerMetaType();

    const QByteArray& text() const { return text_; }
    const Uint8RunStyles& styles() const { return *styles_; }
    unsigned char kindAt(int64_t position) const;

private:
    QByteArray text_;
    std::unique_ptr<Uint8RunStyles> styles_;
};

Q_DECLARE_METATYPE(QSharedPointer<GrepSnapshot>)
