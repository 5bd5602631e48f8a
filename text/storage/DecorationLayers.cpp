/*
 * Keeps named layers of 32-bit run values over the document's text and packs or unpacks those
 * values. layers_ owns the stores and paintOrder_ points at the same ones, so the two must change
 * together. Filling turns a style name and a text into small ids through two tables that only
 * grow; reading a value back searches those tables. Length changes of the text must reach
 * applyLengthChange, or the runs no longer line up with their positions.
 */
#include "text/storage/DecorationLayers.h"

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/RunStyles.h"
#include "text/storage/StorageHost.h"

#include <algorithm>

DecorationLayers::DecorationLayers(StorageHost* document)
    : document_(document)
{
    // Both tables start with the empty string as id 0, and the three style names after it get ids
    // 1 to 3 in this order, so the order must stay for callers that pass a style id directly.
    texts_.emplace(QByteArray(""), 0);
    for (const char* name : {"", "grep.match", "text.removed", "text.inserted"})
        idFor(styleNames_, QByteArray(name));
}

DecorationLayers::~DecorationLayers() = default;

int64_t DecorationLayers::documentLength() const
{
    const CSuperBufferBase* storage = document_ ? document_->storage() : nullptr;
    return storage ? storage->length() : 0;
}

Uint32SkipRunStyles* DecorationLayers::layer(const QByteArray& name, bool atEnd)
{
    auto it = layers_.find(name);
    // atEnd counts only when the layer is made; an existing one keeps its place.
    if (it != layers_.end())
        return it->second.get();
    std::unique_ptr<Uint32SkipRunStyles> store(new Uint32SkipRunStyles(documentLength()));
    Uint32SkipRunStyles* raw = store.get();
    if (atEnd)
        paintOrder_.push_back(raw);
    else
        paintOrder_.push_front(raw);
    layers_.emplace(name, std::move(store));
    return raw;
}

void DecorationLayers::removeLayer(const QByteArray& name)
{
    auto it = layers_.find(name);
    if (it == layers_.end())
        return;
    // The raw pointer goes first, since erasing the map entry frees the store. Pointers obtained
    // from layer() dangle afterwards.
    paintOrder_.erase(std::remove(paintOrder_.begin(), paintOrder_.end(), it->second.get()), paintOrder_.end());
    layers_.erase(it);
}

void DecorationLayers::removeDefaultLayers()
{
    for (const char* name : {"Caret", "Find", "HotSpot", "Mark", "Pair", "Style", "Sync", "SyncRange", "Text"})
        removeLayer(name);
}

void DecorationLayers::applyLengthChange(int64_t position, int64_t delta)
{
    for (Uint32SkipRunStyles* store : paintOrder_) {
        // A delta of -5 deletes 5 positions; 0 leaves the stores alone.
        if (delta > 0)
            store->insertSpace(position, delta, 2);
        else if (delta < 0)
            store->deleteRange(position, -delta);
    }
}

bool DecorationLayers::hasDecorationAt(int64_t position) const
{
    for (const Uint32SkipRunStyles* store : paintOrder_)
        if (store->valueAt(position) != 0)
            return true;
    return false;
}

int DecorationLayers::idFor(std::map<QByteArray, uint32_t>& table, const QByteArray& key)
{
    auto it = table.find(key);
    if (it != table.end())
        return static_cast<int>(it->second);
    // Ids have ten bits: a full table refuses rather than reuse an id.
    if (table.size() > kMaxId)
        return -1;
    // Entries are never removed, so the size is the next free id: with ids 0 to 3 taken, this one
    // gets 4.
    const uint32_t id = static_cast<uint32_t>(table.size());
    table.emplace(key, id);
    return static_cast<int>(id);
}

bool DecorationLayers::fillRange(Uint32SkipRunStyles* store, int64_t position, int64_t length, uint32_t indicator,
                                 const QByteArray& styleName, const QByteArray& text)
{
    const int textId = idFor(texts_, text);
    const int styleId = idFor(styleNames_, styleName);
    if (textId < 0 || styleId < 0) {
        error_ = QStringLiteral("The document has no decoration id left for \"%1\".")
                     .arg(QString::fromUtf8(textId < 0 ? text : styleName));
        return false;
    }
    return fill(store, position, length, indicator, static_cast<uint32_t>(styleId), static_cast<uint32_t>(textId));
}

bool DecorationLayers::fillRangeWithIds(Uint32SkipRunStyles* store, int64_t position, int64_t length,
                                        uint32_t indicator, uint32_t styleId)
{
    if (styleId > kMaxId) {
        error_ = QStringLiteral("The style id %1 does not fit a decoration.").arg(styleId);
        return false;
    }
    return fill(store, position, length, indicator, styleId, 0);
}

bool DecorationLayers::fill(Uint32SkipRunStyles* store, int64_t position, int64_t length, uint32_t indicator,
                            uint32_t styleId, uint32_t textId)
{
    if (!store)
        return false;
    indicator &= 0x3F;
    if (indicator == 0)
        return store->fillRange(position, 0, length);
    // Indicator 8, text id 1 and style id 2 in generation 1 give 8 + 64 + 131072 + 67108864 =
    // 67240008. The ids are not masked here: one above 1023 would spill into the neighbouring
    // bits.
    const uint32_t base = indicator | (textId << 6) | (styleId << 16);
    // Each filled range is a run of its own: while the fill lands in a run that
    // already holds the value, it is repeated with the next generation.
    bool merged = true;
    for (int attempt = 0; attempt < 4 && merged; ++attempt) {
        const uint32_t value = base | (generation_ << 26);
        // Moves on after every attempt, so the next fill with the same ids starts from a different
        // value.
        generation_ = (generation_ + 1) & 3;
        merged = store->fillRange(position, value, length);
    }
    return merged;
}

QByteArray DecorationLayers::textOfValue(uint32_t value) const
{
    const uint32_t id = (value >> 6) & 0x3FF;
    // The table is keyed by text, so an id is found by walking it; an unknown id gives a null
    // array.
    for (const auto& entry : texts_)
        if (entry.second == id)
            return entry.first;
    return QByteArray();
}

QByteArray DecorationLayers::layerNameOfValue(uint32_t value) const
{
    const uint32_t id = (value >> 16) & 0x3FF;
    for (const auto& entry : styleNames_)
        if (entry.second == id)
            return entry.first;
    return QByteArray();
}
