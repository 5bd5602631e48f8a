/*
 * Keeps the data that lies over the text without being part of it: margin texts, decorations,
 * attributes, edit times and scroll-bar marks. Changes go to a storage object for each kind, and
 * views learn of them through posted events, a decoration notice or the attribute layer itself.
 * The attribute and timestamp layers are created on first need, and until then their readers
 * answer as if nothing were set. Ranges to be written are cut at the document's end.
 */
#include "text/document/Document.h"

#include "text/document/SciEvents.h"
#include "text/storage/AttributeLayer.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/MarginTexts.h"
#include "text/storage/PackedDeltaWriter.h"
#include "text/storage/RunStyles.h"
#include "text/storage/TimestampLayer.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>

#include <set>

// ---- Margin texts -------------------------------------------------------------------

Document::MarginTextView Document::marginText(int64_t line) const
{
    MarginTextView view;
    if (line < 0)
        return view;
    // Text and length are kept in agreement: a line without text gives null and 0, whichever of
    // the two the store reports as missing.
    view.length = marginTexts_->length(line);
    view.text = view.length > 0 ? marginTexts_->text(line) : nullptr;
    if (!view.text)
        view.length = 0;
    return view;
}

void Document::setMarginText(int64_t line, const char* text)
{
    if (line < 0)
        return;
    marginTexts_->setText(line, text);
    postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarginTextChanged, line)));
}

void Document::setMarginStyle(int64_t line, int16_t style)
{
    if (line < 0)
        return;
    marginTexts_->setStyle(line, style);
    postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarginStyleChanged, line)));
}

void Document::clearMarginTexts()
{
    const int64_t lines = lineCount();
    // Going through setMarginText posts one change event for each line, so a document of 1,000
    // lines posts 1,000 before the store itself is emptied.
    for (int64_t line = 0; line < lines; ++line)
        setMarginText(line, nullptr);
    marginTexts_->clear();
}

// ---- Decorations --------------------------------------------------------------------

Uint32SkipRunStyles* Document::decorationLayer(const QByteArray& name, bool placeLast)
{
    return decorations_->layer(name, placeLast);
}

void Document::removeDecorationLayer(const QByteArray& name)
{
    decorations_->removeLayer(name);
}

void Document::removeDefaultDecorations()
{
    decorations_->removeDefaultLayers();
}

bool Document::decorate(Uint32SkipRunStyles* layer, int64_t position, int64_t length, uint32_t value,
                        const QByteArray& name, const QByteArray& text, bool notify)
{
    if (!layer || length <= 0 || position < 0 || position > this->length())
        return false;
    // In a document of 100 characters, a range of 10 from position 95 is cut to 5, and the notice
    // covers 95 to 100.
    length = std::min(length, this->length() - position);
    const bool changed = decorations_->fillRange(layer, position, length, value, name, text);
    // Sent on request even if the fill changed nothing; the return value tells whether it did.
    if (notify)
        notifyDecorationChanged(position, position + length);
    return changed;
}

int32_t Document::decorationRunCount(const QByteArray& name)
{
    return decorationLayer(name, true)->runCount();
}

int32_t Document::decorationRunFromPosition(const QByteArray& name, int64_t position)
{
    return decorationLayer(name, true)->runFromPosition(position);
}

int64_t Document::decorationRunStart(const QByteArray& name, int32_t run)
{
    return decorationLayer(name, true)->runStart(run);
}

int64_t Document::decorationRunEnd(const QByteArray& name, int32_t run)
{
    return decorationLayer(name, true)->runEnd(run);
}

uint32_t Document::decorationRunValue(const QByteArray& name, int32_t run)
{
    Uint32SkipRunStyles* layer = decorationLayer(name, true);
    // A run number out of range gives 0, which callers cannot tell from a stored indicator of 0.
    if (run < 0 || run >= layer->runCount())
        return 0;
    // A run's stored value leads to both an indicator and a text, so it has to be taken apart
    // here; decorationRunText gets the other half.
    return DecorationLayers::indicatorOfValue(layer->valueOfRun(run));
}

std::string Document::decorationRunText(const QByteArray& name, int32_t run)
{
    Uint32SkipRunStyles* layer = decorationLayer(name, true);
    if (run < 0 || run >= layer->runCount())
        return std::string();
    return decorations_->textOfValue(layer->valueOfRun(run)).toStdString();
}

// ---- Attributes ---------------------------------------------------------------------

uint64_t Document::attributeAt(int64_t position) const
{
    return attributes_ ? attributes_->valueAt(position) : 0;
}

int32_t Document::attributeRunFromPosition(int64_t position) const
{
    return attributes_ ? attributes_->runFromPosition(position) : 0;
}

// Without a layer the whole document is one run of value 0. When the position is refused, the
// outputs are left untouched, so check the result before reading them.
bool Document::attributeRunAround(int64_t position, int64_t* start, int64_t* end) const
{
    const int64_t size = length();
    if (position < 0 || position >= size)
        return false;
    if (!attributes_) {
        *start = 0;
        *end = size;
        return true;
    }
    attributes_->runAround(position, start, end);
    return true;
}

bool Document::setAttributeRange(int64_t position, int64_t length, uint64_t value)
{
    // Value 0 is what a document without a layer already reports, so clearing is no reason to
    // create one.
    if (!attributes_ && value != 0)
        attributes_.reset(new AttributeLayer(this, this->length()));
    if (!attributes_ || position < 0 || length <= 0 || position >= this->length())
        return false;
    // The layer tells the watchers (event 1035) when it changed.
    return attributes_->fillRange(position, value, std::min(length, this->length() - position));
}

// ---- Timestamps ---------------------------------------------------------------------

void Document::ensureTimestampLayer()
{
    if (!timestamps_)
        timestamps_.reset(new TimestampLayer(this, length()));
}

int64_t Document::localBaseTime() const
{
    // The -1 means that no base time has been set; formatTimestamp turns any time of 0 or less
    // into an empty string.
    return timestamps_ ? timestamps_->firstBase() : -1;
}

void Document::setLocalBaseTime(int64_t epochMs)
{
    ensureTimestampLayer();
    timestamps_->setFirstBase(epochMs);
}

void Document::setRemoteBaseTime(int64_t epochMs)
{
    ensureTimestampLayer();
    timestamps_->setSecondBase(epochMs);
}

// Edits are stamped only once a local or remote base time has created the layer; before that the
// call does nothing and returns false.
bool Document::stampEditTime(int64_t position, int64_t length)
{
    if (!timestamps_ || length <= 0 || position < 0 || position >= this->length())
        return false;
    return timestamps_->stamp(position, std::min(length, this->length() - position));
}

QString Document::timestampText(int64_t start, int64_t end, int formatIndex) const
{
    if (!timestamps_)
        return QString();
    return formatTimestamp(timestamps_->latestTime(TimestampLayer::FirstBase, start, end), formatIndex);
}

QString Document::remoteTimestampText(int64_t start, int64_t end, int formatIndex) const
{
    if (!timestamps_)
        return QString();
    return formatTimestamp(timestamps_->latestTime(TimestampLayer::SecondBase, start, end), formatIndex);
}

QString Document::formatTimestamp(int64_t epochMs, int formatIndex) const
{
    // Only formats 0 and 1 exist, the same two that setTimestampFormat accepts.
    if (epochMs <= 0 || formatIndex < 0 || formatIndex > 1)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(epochMs).toString(QString::fromUtf8(timestampFormats_[formatIndex]));
}

void Document::setTimestampFormat(int index, const QByteArray& format)
{
    if (index == 0 || index == 1)
        timestampFormats_[index] = format;
}

// ---- Scroll-bar mark sets -----------------------------------------------------------

void Document::setScrollbarMarks(const QString& name, const QString& kind, const QVariantList& lines)
{
    // The old set goes without an event of its own, since the one posted at the end covers the
    // replacement. With an empty name or no usable line nothing is stored, so the call then
    // amounts to a removal.
    removeScrollbarMarks(name, false);
    const int64_t count = lineCount();
    // The set sorts the lines and drops repeats, so the delta writer gets rising numbers. In a
    // document of 10 lines, the entries 7, 3, 7 and -1 become 3 and 7.
    std::set<int64_t> collected;
    for (const QVariant& entry : lines) {
        bool ok = false;
        const qlonglong line = entry.toLongLong(&ok);
        if (ok && line >= 0 && line < count)
            collected.insert(line);
    }
    if (!name.isEmpty() && !collected.empty()) {
        PackedDeltaWriter writer(true);
        for (int64_t line : collected)
            writer.append(static_cast<uint64_t>(line));
        // Flushed before bytes() is read, so that the record holds what the writer still had
        // pending.
        writer.flush();
        QByteArray record;
        QDataStream stream(&record, QIODevice::WriteOnly);
        // The name must stay the first field, because removeScrollbarMarks reads only that far to
        // find a record.
        stream << name.toUtf8() << kind.toUpper().toUtf8() << writer.bytes();
        scrollbarMarks_.append(record);
    }
    postDocumentEvent(QSharedPointer<QEvent>(new SciScrollbarMarkEvent(SciEventType::ScrollbarMarkAdded)));
}

void Document::removeScrollbarMarks(const QString& name, bool notify)
{
    const QByteArray key = name.toUtf8();
    for (int i = 0; i < scrollbarMarks_.size(); ++i) {
        QDataStream stream(scrollbarMarks_.at(i));
        QByteArray recordName;
        stream >> recordName;
        // One match is enough: setScrollbarMarks removes a name before adding it again, so a name
        // has at most one record. Stopping here also avoids going on with indexes that the removal
        // has shifted.
        if (recordName == key) {
            scrollbarMarks_.removeAt(i);
            break;
        }
    }
    // Posted on request even when no record had the name.
    if (notify)
        postDocumentEvent(QSharedPointer<QEvent>(new SciScrollbarMarkEvent(SciEventType::ScrollbarMarkRemoved)));
}
