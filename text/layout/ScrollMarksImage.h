#pragma once

#include <QByteArray>
#include <QColor>

#include <cstdint>
#include <vector>

class QPixmap;
class ScrollMarksHost;
class Surface;
class TextStyle;

// The marks of the marked scroll bar: changed lines, search results, the
// caret word's matches and the document's mark sets, each a small bar at the
// height of its line in one of three columns. Long documents group display
// lines into blocks so that no column draws more than one mark per block,
// which bounds the work by the image's height. render makes the transparent
// pixmap on a surface the caller supplies; paint draws on a surface already
// bound. GUI thread only.
class ScrollMarksImage {
public:
    struct Mark {
        int32_t column = 0;
        int64_t displayLine = 0;
        QColor colour;
    };
    struct Geometry {
        int64_t lineCount = 0;
        double markHeight = 0.0;
        // Display lines per block.
        int64_t block = 1;
    };

    explicit ScrollMarksImage(const ScrollMarksHost& host);

    Geometry geometry(double height) const;
    // Every mark in drawing order; empty for a height of 0 or less.
    std::vector<Mark> marks(double height) const;
    // The mark's rectangle top in an image of that height.
    static double markTop(const Geometry& geometry, double height, int64_t displayLine);
    // Draws the marks on a surface bound to a transparent image of that size.
    void paint(Surface& surface, double width, double height) const;
    // Binds the surface to a new pixmap of the size (sides rounded), makes it
    // transparent, draws the marks and answers a copy of the pixmap. A size
    // without area gives a transparent pixmap of that size and leaves the
    // surface alone.
    QPixmap render(Surface& surface, double width, double height) const;
    // The style of a mark set's key. The document keeps a set's key
    // upper-cased while the scheme names its styles in mixed case (dotted,
    // lowerCamelCase words), so the key is looked up ignoring case; the
    // default style when the scheme has no such name.
    TextStyle* markSetStyle(const QByteArray& key) const;

private:
    void addChangeMarks(const Geometry& g, std::vector<Mark>& out) const;
    void addMatchMarks(const Geometry& g, int slot, const QColor& colour, std::vector<Mark>& out) const;
    void addMarkSets(const Geometry& g, std::vector<Mark>& out) const;

    const ScrollMarksHost& host_;
};
