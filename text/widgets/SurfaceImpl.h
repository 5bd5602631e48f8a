#pragma once

#include "text/layout/Surface.h"

#include <QFont>

#include <memory>

class QBrush;
class QPainter;
class QPixmap;

// The drawing surface on Qt: a QPainter on the editor widget's viewport during
// a paint event, or on an off-screen pixmap the surface owns. The painter is
// made on the first drawing call: borrowed when a paint event already paints
// on the device (never deleted here), otherwise made and owned until release.
// Owned by whoever made it. GUI thread only.
class SurfaceImpl final : public Surface {
public:
    SurfaceImpl();
    ~SurfaceImpl() override;
    SurfaceImpl(const SurfaceImpl&) = delete;
    SurfaceImpl& operator=(const SurfaceImpl&) = delete;

    void initWithDevice(QPaintDevice* device, Window* window) override;
    void init(QWidget* widget) override;
    void initPixmap(int width, int height, bool unicodeMode) override;
    void release() override;
    bool isInitialised() const override;

    void setPen(const QColor& colour, double width, Qt::PenStyle style) override;
    int logicalDpiY() const override;
    int deviceFontHeight(int points) const override;

    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void drawPolyline(const Point* points, int count) override;
    void drawPolygon(const Point* points, int count, const QColor& fore, const QColor& back) override;
    void drawRectangle(Rectangle rectangle, const QColor& fore, const QColor& back) override;
    void fillRectangleWithPattern(Rectangle rectangle, Surface& pattern) override;
    void fillRectangle(Rectangle rectangle, const QColor& colour) override;
    void drawRoundRectangle(Rectangle rectangle, const QColor& fore, const QColor& back) override;
    void drawRoundedBox(Rectangle rectangle, int cornerSize, const QColor& fill, const QColor& outline,
                        int flags) override;
    void drawRgbaImage(Rectangle rectangle, int width, int height, const unsigned char* pixels,
                       int64_t byteCount) override;
    void drawEllipse(Rectangle rectangle, const QColor& fore, const QColor& back) override;
    void copyFrom(Rectangle rectangle, Point from, Surface& source) override;

    void drawTextOpaque(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                        const QColor& fore, const QColor& back) override;
    void drawTextClipped(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                         const QColor& fore, const QColor& back) override;
    void drawTextDoubleHeight(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                              const QColor& fore, bool upperHalf) override;
    void drawTextTransparent(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                             const QColor& fore) override;
    void drawTextFitted(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                        const QColor& fore) override;
    bool hasInk(const QString& text, const QFont& font) const override;

    double textWidth(const QFont& font, const QString& text) const override;
    double charWidth(const QFont& font, QChar character) const override;
    double ascent(const QFont& font) const override;
    double descent(const QFont& font) const override;
    double internalLeading(const QFont& font) const override;
    double externalLeading(const QFont& font) const override;
    double height(const QFont& font) const override;
    double averageCharWidth(const QFont& font) const override;

    void setClip(Rectangle rectangle) override;
    void flushCachedState() override;
    bool unicodeMode() const override;
    void setUnicodeMode(bool unicodeMode) override;
    QPaintDevice* paintDevice() const override;

    // The painter every drawing call goes through; made or borrowed on first use.
    QPainter* painter();
    // A solid brush of the colour, set only when the current one differs.
    void brushColour(const QColor& colour);

private:
    // The pixmap of a pixmap surface, or null.
    static const QPixmap* pixmapOf(const Surface& surface);
    void setFontIfChanged(const QFont& font);

    QPaintDevice* device_ = nullptr;
    QPainter* painter_ = nullptr;
    // Set for a pixmap made by initPixmap and a painter the surface made; the
    // painter goes first on release since it paints on the pixmap.
    std::unique_ptr<QPixmap> ownedDevice_;
    std::unique_ptr<QPainter> ownedPainter_;
    double x_ = 0.0;
    double y_ = 0.0;
    bool unicodeMode_ = false;
    // The last font asked for and the painter's font made from it: the
    // painter keeps a copy resolved for its device, which never compares
    // equal to the font asked for.
    QFont requestedFont_;
    QFont paintedFont_;
};
