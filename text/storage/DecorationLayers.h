#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class StorageHost;
class Uint32SkipRunStyles;

// The named decoration layers of a document (find results, bracket pairs, hot
// spots, synchronised ranges, grep matches, compared text...): each layer gives
// every text position a 32-bit value that packs an indicator (bits 0-5), the
// id of an attached text (bits 6-15), the id of a style name that the painter
// looks up in the colour scheme (bits 16-25) and a 2-bit generation (bits
// 26-27) that keeps adjacent equal decorations apart. Layers follow every edit;
// text typed inside a decoration is never decorated. GUI thread only.
class DecorationLayers {
public:
    static constexpr uint32_t kMaxId = 1023;

    explicit DecorationLayers(StorageHost* document);
    ~DecorationLayers();
    DecorationLayers(const DecorationLayers&) = delete;
    DecorationLayers& operator=(const DecorationLayers&) = delete;

    // The layer's store, made (all 0, of the document's length) when absent and
    // put at the end of the paint order or at its front.
    Uint32SkipRunStyles* layer(const QByteArray& name, bool atEnd);
    void removeLayer(const QByteArray& name);
    void removeDefaultLayers();
    void applyLengthChange(int64_t position, int64_t delta);
    bool hasDecorationAt(int64_t position) const;
    // Marks [position, position + length) as a run of its own; indicator 0
    // clears the range. Returns the store's fill result. A style name or text
    // that no id is left for is refused: nothing is filled and error() says so.
    bool fillRange(Uint32SkipRunStyles* store, int64_t position, int64_t length, uint32_t indicator,
                   const QByteArray& styleName, const QByteArray& text);
    bool fillRangeWithIds(Uint32SkipRunStyles* store, int64_t position, int64_t length, uint32_t indicator,
                          uint32_t styleId);
    QByteArray textOfValue(uint32_t value) const;
    QByteArray layerNameOfValue(uint32_t value) const;
    static uint32_t indicatorOfValue(uint32_t value) { return value & 0x3F; }
    const std::deque<Uint32SkipRunStyles*>& paintOrder() const { return paintOrder_; }
    QString error() const { return error_; }

private:
    bool fill(Uint32SkipRunStyles* store, int64_t position, int64_t length, uint32_t indicator, uint32_t styleId,
              uint32_t textId);
    static int idFor(std::map<QByteArray, uint32_t>& table, const QByteArray& key);
    int64_t documentLength() const;

    StorageHost* document_;
    uint32_t generation_ = 0;
    std::map<QByteArray, std::unique_ptr<Uint32SkipRunStyles>> layers_;
    std::deque<Uint32SkipRunStyles*> paintOrder_;
    std::map<QByteArray, uint32_t> styleNames_;
    std::map<QByteArray, uint32_t> texts_;
    QString error_;
};
