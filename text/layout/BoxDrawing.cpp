#include "text/layout/BoxDrawing.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr char16_t kFirst = 0x2500;
constexpr char16_t kFirstBlock = 0x2580;
constexpr char16_t kLast = 0x259F;

// The arms of U+2500 to U+257F from the cell's centre, two bits each: up
// (bits 6-7), right, down, left (bits 0-1); 0 none, 1 light, 2 heavy,
// 3 double.
constexpr unsigned char kArms[128] = {
    0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88,  // U+2500
    0x11, 0x22, 0x44, 0x88, 0x14, 0x24, 0x18, 0x28,  // U+2508
    0x05, 0x06, 0x09, 0x0A, 0x50, 0x60, 0x90, 0xA0,  // U+2510
    0x41, 0x42, 0x81, 0x82, 0x54, 0x64, 0x94, 0x58,  // U+2518
    0x98, 0xA4, 0x68, 0xA8, 0x45, 0x46, 0x85, 0x49,  // U+2520
    0x89, 0x86, 0x4A, 0x8A, 0x15, 0x16, 0x25, 0x26,  // U+2528
    0x19, 0x1A, 0x29, 0x2A, 0x51, 0x52, 0x61, 0x62,  // U+2530
    0x91, 0x92, 0xA1, 0xA2, 0x55, 0x56, 0x65, 0x66,  // U+2538
    0x95, 0x59, 0x99, 0x96, 0xA5, 0x5A, 0x69, 0xA6,  // U+2540
    0x6A, 0x9A, 0xA9, 0xAA, 0x11, 0x22, 0x44, 0x88,  // U+2548
    0x33, 0xCC, 0x34, 0x1C, 0x3C, 0x07, 0x0D, 0x0F,  // U+2550
    0x70, 0xD0, 0xF0, 0x43, 0xC1, 0xC3, 0x74, 0xDC,  // U+2558
    0xFC, 0x47, 0xCD, 0xCF, 0x37, 0x1D, 0x3F, 0x73,  // U+2560
    0xD1, 0xF3, 0x77, 0xDD, 0xFF, 0x14, 0x05, 0x41,  // U+2568
    0x50, 0x00, 0x00, 0x00, 0x01, 0x40, 0x10, 0x04,  // U+2570
    0x02, 0x80, 0x20, 0x08, 0x21, 0x48, 0x12, 0x84,  // U+2578
};

enum Side { Up = 6, Right = 4, Down = 2, Left = 0 };

int armOf(unsigned char arms, Side side) { return (arms >> side) & 3; }

struct Cell {
    Surface& surface;
    const QColor& colour;
    double left, top, right, bottom;
    double cx, cy; // the centre, on whole pixels
    double light;  // the width of a light line

    void fill(double l, double t, double r, double b) const
    {
        if (r > l && b > t)
            surface.fillRectangle({l, t, r, b}, colour);
    }
    // A stroke of width w centred on the centre line, from the cell's edge
    // on side to the centre, reaching across the centre by reach.
    void arm(Side side, double w, double offset, double reach) const
    {
        const double half = std::floor(w / 2);
        switch (side) {
        case Up:
            fill(cx - half + offset, top, cx - half + offset + w, cy + reach);
            break;
        case Down:
            fill(cx - half + offset, cy - reach, cx - half + offset + w, bottom);
            break;
        case Left:
            fill(left, cy - half + offset, cx + reach, cy - half + offset + w);
            break;
        case Right:
            fill(cx - reach, cy - half + offset, right, cy - half + offset + w);
            break;
        }
    }
};

void drawArms(const Cell& cell, unsigned char arms)
{
    const double heavy = cell.light * 2;
    // Arms meet over the widest line across them, so corners close.
    double across[4] = {};
    for (Side side : {Up, Right, Down, Left}) {
        const int weight = armOf(arms, side);
        const double width = weight == 2 ? heavy : weight == 3 ? cell.light * 3 : weight ? cell.light : 0;
        const bool vertical = side == Up || side == Down;
        const Side others[2][2] = {{Up, Down}, {Left, Right}};
        for (Side other : others[vertical ? 1 : 0])
            across[other / 2] = std::max(across[other / 2], std::ceil(width / 2));
    }
    for (Side side : {Up, Right, Down, Left}) {
        const int weight = armOf(arms, side);
        if (weight == 0)
            continue;
        const double reach = across[side / 2];
        if (weight == 3) {
            // Two light lines a light line apart.
            cell.arm(side, cell.light, -cell.light, reach);
            cell.arm(side, cell.light, cell.light, reach);
        } else {
            cell.arm(side, weight == 2 ? heavy : cell.light, 0, reach);
        }
    }
}

void drawDashes(const Cell& cell, unsigned char arms, int count)
{
    const bool vertical = armOf(arms, Up) != 0;
    const double w = armOf(arms, vertical ? Up : Left) == 2 ? cell.light * 2 : cell.light;
    const double half = std::floor(w / 2);
    const double length = vertical ? cell.bottom - cell.top : cell.right - cell.left;
    const double step = length / count;
    for (int i = 0; i < count; ++i) {
        const double from = std::round(i * step);
        const double to = std::round(i * step + step / 2);
        if (vertical)
            cell.fill(cell.cx - half, cell.top + from, cell.cx - half + w, cell.top + to);
        else
            cell.fill(cell.left + from, cell.cy - half, cell.left + to, cell.cy - half + w);
    }
}

void drawArc(const Cell& cell, char16_t character)
{
    // From the vertical arm's edge to the horizontal arm's edge, round
    // through a quarter circle about the corner of the two.
    const double r = std::floor(std::min(cell.right - cell.left, cell.bottom - cell.top) / 2);
    const double vx = character == 0x256D || character == 0x2570 ? 1 : -1; // towards the horizontal arm
    const double vy = character == 0x256D || character == 0x256E ? 1 : -1; // towards the vertical arm
    const double edgeY = vy > 0 ? cell.bottom : cell.top;
    const double edgeX = vx > 0 ? cell.right : cell.left;
    Surface::Point points[12];
    int n = 0;
    points[n++] = {cell.cx + 0.5, edgeY};
    const double ox = cell.cx + 0.5 + vx * r;
    const double oy = cell.cy + 0.5 + vy * r;
    for (int k = 0; k <= 8; ++k) {
        const double a = k * kPi / 16;
        points[n++] = {ox - vx * r * std::cos(a), oy - vy * r * std::sin(a)};
    }
    points[n++] = {edgeX, cell.cy + 0.5};
    cell.surface.setPen(cell.colour, cell.light, Qt::SolidLine);
    cell.surface.drawPolyline(points, n);
}

void drawDiagonals(const Cell& cell, char16_t character)
{
    cell.surface.setPen(cell.colour, cell.light, Qt::SolidLine);
    if (character != 0x2572) {
        const Surface::Point rising[] = {{cell.left, cell.bottom}, {cell.right, cell.top}};
        cell.surface.drawPolyline(rising, 2);
    }
    if (character != 0x2571) {
        const Surface::Point falling[] = {{cell.left, cell.top}, {cell.right, cell.bottom}};
        cell.surface.drawPolyline(falling, 2);
    }
}

void drawBlock(const Cell& cell, char16_t character)
{
    const double w = cell.right - cell.left;
    const double h = cell.bottom - cell.top;
    const double l = cell.left, t = cell.top, r = cell.right, b = cell.bottom;
    auto x = [&](double part) { return std::round(l + w * part); };
    auto y = [&](double part) { return std::round(t + h * part); };
    if (character == 0x2580) {
        cell.fill(l, t, r, y(0.5));
    } else if (character >= 0x2581 && character <= 0x2588) {
        cell.fill(l, y(1 - (character - 0x2580) / 8.0), r, b);
    } else if (character >= 0x2589 && character <= 0x258F) {
        cell.fill(l, t, x((0x2590 - character) / 8.0), b);
    } else if (character == 0x2590) {
        cell.fill(x(0.5), t, r, b);
    } else if (character >= 0x2591 && character <= 0x2593) {
        QColor shade = cell.colour;
        shade.setAlphaF(shade.alphaF() * (character - 0x2590) / 4.0);
        cell.surface.fillRectangle({l, t, r, b}, shade);
    } else if (character == 0x2594) {
        cell.fill(l, t, r, y(1 / 8.0));
    } else if (character == 0x2595) {
        cell.fill(x(7 / 8.0), t, r, b);
    } else {
        // Quadrants: upper left, upper right, lower left, lower right.
        static const unsigned char quadrants[] = {0x4, 0x8, 0x1, 0xD, 0x9, 0x7, 0xB, 0x2, 0x6, 0xE};
        const unsigned char q = quadrants[character - 0x2596];
        const double mx = x(0.5), my = y(0.5);
        if (q & 0x1)
            cell.fill(l, t, mx, my);
        if (q & 0x2)
            cell.fill(mx, t, r, my);
        if (q & 0x4)
            cell.fill(l, my, mx, b);
        if (q & 0x8)
            cell.fill(mx, my, r, b);
    }
}

} // namespace

namespace BoxDrawing {

bool covers(char16_t character) { return character >= kFirst && character <= kLast; }

void draw(Surface& surface, const Surface::Rectangle& rect, char16_t character, const QColor& colour)
{
    if (!covers(character) || !colour.isValid() || colour.alpha() == 0)
        return;
    // Cells are a fraction of a pixel wide: on their shared edge two cells
    // would each cover part of one pixel, and the line lightens there, a
    // dashed look. On whole pixels a cell ends where the next begins.
    const double left = std::round(rect.left);
    const double right = std::round(rect.right);
    const double top = std::round(rect.top);
    const double bottom = std::round(rect.bottom);
    const double width = right - left;
    const double height = bottom - top;
    Cell cell{surface, colour, left, top, right, bottom, std::floor(left + width / 2), std::floor(top + height / 2),
              // From the cell's own width: one rounded a pixel narrower
              // would draw its lines thinner than its neighbours'.
              std::max(1.0, std::round(std::min(rect.right - rect.left, height) / 8))};
    if (character >= kFirstBlock) {
        drawBlock(cell, character);
        return;
    }
    const unsigned char arms = kArms[character - kFirst];
    if (character >= 0x2504 && character <= 0x250B)
        drawDashes(cell, arms, character <= 0x2507 ? 3 : 4);
    else if (character >= 0x254C && character <= 0x254F)
        drawDashes(cell, arms, 2);
    else if (character >= 0x256D && character <= 0x2570)
        drawArc(cell, character);
    else if (character >= 0x2571 && character <= 0x2573)
        drawDiagonals(cell, character);
    else
        drawArms(cell, arms);
}

} // namespace BoxDrawing
