#pragma once

#include "widgets/TabBar.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

// Tab texts painted in pure red, so that a test can tell from the pixels
// whether a title came out whole or elided.
namespace TabTextInk {

inline int redInk(const QImage& image, const QRect& area)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 128 && c.green() < 100 && c.blue() < 100)
                ++ink;
        }
    }
    return ink;
}

inline void paintTextsRed(TabBar& bar)
{
    auto* label = bar.findChild<QLabel*>(QStringLiteral("TextLabel"));
    ASSERT_NE(label, nullptr);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    bar.update();
}

// The red pixels of the whole text, drawn in the bar's font.
inline int wholeTextInk(const TabBar& bar, const QString& text)
{
    QImage whole(bar.fontMetrics().horizontalAdvance(text) + 4, bar.height(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    QPainter painter(&whole);
    painter.setFont(bar.font());
    painter.setPen(Qt::red);
    painter.drawText(whole.rect(), Qt::AlignCenter, text);
    painter.end();
    return redInk(whole, whole.rect());
}

} // namespace TabTextInk
