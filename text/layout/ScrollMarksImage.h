#pragma once

#include <QColor>

#include <cstdint>
#include <vector>

class ScrollMarksHost;
class Surface;

// The marks of the marked scroll bar: changed lines, search results, the
// caret word's matches and the document's mark sets, each a small bar at the
// height of its line in one of three columns. Long documents group display
// lines into blocks so that no column draws more than one mark per block,
// which bounds the work by the image's height. The caller makes the
// transparent pixmap and binds a surface to it. GUI thread only.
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

private:
    void addChangeMarks(const Geometry& g, std::vector<Mark>& out) const;
    void addMatchMarks(const Geometry& g, int slot, const QColor& colour, std::vector<Mark>& out) const;
    void addMarkSets(const Geometry& g, std::vector<Mark>& out) const;

    const ScrollMarksHost& host_;
};
