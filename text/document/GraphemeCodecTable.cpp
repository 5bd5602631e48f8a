/*
 * Finds a character's grapheme property from its encoded bytes. of() looks the codec up in a cache
 * shared by the process and has build() try every code point through it on the first request;
 * propertyOf() then reads the finished table without a lock. build() and propertyOf() have to form
 * their keys alike, or lookups would miss.
 */
#include "text/document/GraphemeCodecTable.h"

#include "app/SpinLock.h"
#include "text/document/GraphemeBreak.h"

#include <QTextCodec>

#include <map>

namespace {

struct TableCache {
    SpinLock lock;
    std::map<QTextCodec*, std::unique_ptr<GraphemeCodecTable>> tables;
};

TableCache& tableCache()
{
    static TableCache* cache = new TableCache; // lives until the process ends, with its tables
    return *cache;
}

} // namespace

const GraphemeCodecTable* GraphemeCodecTable::of(QTextCodec* codec)
{
    if (!codec)
        return nullptr;
    TableCache& cache = tableCache();
    // Held through build() as well, so a second thread asking for the same codec waits and gets
    // the finished table. A null result is cached too, which spares a further scan.
    SpinLockGuard guard(cache.lock);
    auto it = cache.tables.find(codec);
    if (it == cache.tables.end())
        it = cache.tables.emplace(codec, build(codec)).first;
    return it->second.get();
}

std::unique_ptr<GraphemeCodecTable> GraphemeCodecTable::build(QTextCodec* codec)
{
    std::unique_ptr<GraphemeCodecTable> table(new GraphemeCodecTable);
    bool any = false;
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        const uint8_t property = GraphemeBreak::propertyOf(code);
        // Other needs no entry, since propertyOf() answers it for whatever is not found;
        // surrogates are no characters by themselves.
        if (property == GraphemeBreak::Other || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        const QString text = QString::fromUcs4(&code, 1);
        QTextCodec::ConverterState state(QTextCodec::ConversionFlags(0x80000001));
        const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
        // The way back must give the same text, which keeps out characters that the codec replaces
        // with a substitute.
        if (state.invalidChars != 0 || bytes.isEmpty() || bytes.size() > 4 || codec->toUnicode(bytes) != text)
            continue;
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (bytes.size() == 1) {
            table->single_[b[0]] = property;
        } else {
            uint32_t key = 0;
            // Bytes 0x81 0x30 give the key 0x8130; four bytes just fill the 32 bits.
            for (int i = 0; i < bytes.size(); ++i)
                key = key * 256 + b[i];
            auto& slot = table->lead_[b[0]];
            if (!slot)
                slot.reset(new std::unordered_map<uint32_t, uint8_t>);
            (*slot)[key] = property;
        }
        any = true;
    }
    return any ? std::move(table) : nullptr;
}

uint8_t GraphemeCodecTable::propertyOf(const uint8_t* bytes, int length) const
{
    if (length <= 0 || length > 4)
        return GraphemeBreak::Other;
    if (length == 1)
        return single_[bytes[0]];
    const auto& slot = lead_[bytes[0]];
    if (!slot)
        return GraphemeBreak::Other;
    uint32_t key = 0;
    for (int i = 0; i < length; ++i)
        key = key * 256 + bytes[i];
    const auto it = slot->find(key);
    return it == slot->end() ? GraphemeBreak::Other : it->second;
}
