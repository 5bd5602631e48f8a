#pragma once

#include "text/storage/GapBufferMemory.h"
#include "text/storage/HugePages.h"

#include <QSharedData>

#include <algorithm>
#include <cstdint>
#include <new>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

// A growable array with one movable gap: runs of insertions and deletions at
// nearby indexes move no elements. Behind every store of the text engine
// (partition tables, run values, the bytes of the 32-bit text, per-line
// records). Counts and indexes are 32-bit; 64-bit positions live in the values.
//
// Derives from QSharedData only so that the text bytes can be shared with
// snapshots; the other users never share their buffers.
//
// Growth that cannot be allocated is reported by a false (or null) result with
// the buffer unchanged; a size that overflows 32 bits throws.
//
// Large buffers of values live in mappings of their own (GapBufferMemory), so
// growing them moves pages, not bytes. Tables of pointers stay on the heap,
// where the leak checker can see what they own.
template <typename T>
class GapBuffer : public QSharedData {
    static_assert(std::is_trivially_copyable<T>::value, "GapBuffer moves its elements with memmove");

public:
    GapBuffer() = default;
    GapBuffer(const GapBuffer& other)
        : QSharedData(other)
    {
        copyFrom(other);
    }
    GapBuffer& operator=(const GapBuffer&) = delete;
    ~GapBuffer() { releaseBody(); }

    int32_t length() const { return lengthBody; }
    // Elements held, dropped front elements whose room is not reused yet included.
    int32_t allocated() const { return head + size; }
    int32_t gapPosition() const { return part1Length; }
    int32_t gap() const { return gapLength; }
    bool isEmpty() const { return lengthBody == 0; }

    T valueAt(int64_t index) const
    {
        if (index < 0 || index >= lengthBody)
            return T();
        return index < part1Length ? body[index] : body[index + gapLength];
    }
    // Unchecked access for callers that have checked the index already.
    T at(int32_t index) const { return index < part1Length ? body[index] : body[index + gapLength]; }
    T& element(int32_t index) { return index < part1Length ? body[index] : body[index + gapLength]; }

    void setValueAt(int64_t index, T value)
    {
        if (index < 0 || index >= lengthBody)
            return;
        element(static_cast<int32_t>(index)) = value;
    }

    // Inserts one value before element position; false when the position is
    // outside 0..length or the buffer could not grow.
    bool insert(int64_t position, T value)
    {
        if (position < 0 || position > lengthBody)
            return false;
        if (gapLength <= 1 && !roomFor(1))
            return false;
        gapTo(static_cast<int32_t>(position));
        body[part1Length] = value;
        ++lengthBody;
        ++part1Length;
        --gapLength;
        return true;
    }

    // Inserts count elements left for the caller to set; returns the first
    // (valid until the next change) or null when nothing was inserted.
    T* insertUnset(int64_t position, int64_t count)
    {
        if (position < 0 || position > lengthBody || count <= 0 || count > INT32_MAX)
            return nullptr;
        const int32_t n = static_cast<int32_t>(count);
        if (gapLength <= n && !roomFor(n))
            return nullptr;
        gapTo(static_cast<int32_t>(position));
        T* first = body + part1Length;
        lengthBody += n;
        part1Length += n;
        gapLength -= n;
        return first;
    }

    // Inserts count copies of value; returns the first inserted element (valid
    // until the next change) or null when nothing was inserted.
    T* insertValue(int64_t position, T value, int64_t count)
    {
        if (position < 0 || position > lengthBody || count <= 0 || count > INT32_MAX)
            return nullptr;
        const int32_t n = static_cast<int32_t>(count);
        if (gapLength <= n && !roomFor(n))
            return nullptr;
        gapTo(static_cast<int32_t>(position));
        T* first = body + part1Length;
        for (int32_t i = 0; i < n; ++i)
            first[i] = value;
        lengthBody += n;
        part1Length += n;
        gapLength -= n;
        return first;
    }

    bool insertFromArray(int64_t position, const T* source, int64_t count)
    {
        if (position < 0 || position > lengthBody || count < 0 || count > INT32_MAX)
            return false;
        if (count == 0)
            return true;
        const int32_t n = static_cast<int32_t>(count);
        if (gapLength <= n && !roomFor(n))
            return false;
        gapTo(static_cast<int32_t>(position));
        std::memcpy(body + part1Length, source, sizeof(T) * static_cast<size_t>(n));
        lengthBody += n;
        part1Length += n;
        gapLength -= n;
        return true;
    }

    bool deleteRange(int64_t position, int64_t count)
    {
        if (!removeRange(position, count))
            return false;
        // Give memory back once a large buffer has mostly emptied, keeping a small
        // gap so that small buffers never oscillate between growing and shrinking.
        if (allocated() > 0x100000 && static_cast<double>(allocated()) * 0.6 > static_cast<double>(lengthBody))
            reAllocate(lengthBody + lengthBody / 256);
        return true;
    }

    // Deletes like deleteRange but keeps the allocation, for owners that decide
    // themselves when to give memory back.
    bool removeRange(int64_t position, int64_t count)
    {
        if (position >= lengthBody || position < 0 || count <= 0)
            return false;
        if (count > lengthBody - position)
            count = lengthBody - position;
        const int32_t p = static_cast<int32_t>(position);
        const int32_t n = static_cast<int32_t>(count);
        if (p == 0 && n == lengthBody) {
            clear();
            return true;
        }
        if (p == 0 && part1Length > n) {
            // The oldest elements are stepped over, not moved into: a text that
            // drops its first lines as fast as it appends others (a scrollback)
            // moves nothing until the room they leave is needed (dropHead).
            body += n;
            head += n;
            size -= n;
            part1Length -= n;
            lengthBody -= n;
            return true;
        }
        // Only kept elements move: a gap behind the range comes to the range's
        // end, and a gap inside it stays where it is.
        if (part1Length < p)
            gapTo(p);
        else if (part1Length > p + n)
            gapTo(p + n);
        part1Length = p;
        lengthBody -= n;
        gapLength += n;
        return true;
    }

    void clear()
    {
        releaseBody();
        body = nullptr;
        head = size = lengthBody = part1Length = gapLength = 0;
    }

    // Copies count elements from position on into destination; the caller keeps
    // the range inside the buffer.
    void copyRange(T* destination, int32_t position, int32_t count) const
    {
        if (count <= 0)
            return;
        if (position < part1Length) {
            const int32_t first = std::min(count, part1Length - position);
            std::memcpy(destination, body + position, sizeof(T) * static_cast<size_t>(first));
            destination += first;
            position += first;
            count -= first;
        }
        if (count > 0)
            std::memcpy(destination, body + position + gapLength, sizeof(T) * static_cast<size_t>(count));
    }

    // Overwrites count elements from position on; the caller keeps the range
    // inside the buffer.
    void writeRange(int32_t position, const T* source, int32_t count)
    {
        if (count <= 0)
            return;
        if (position < part1Length) {
            const int32_t first = std::min(count, part1Length - position);
            std::memcpy(body + position, source, sizeof(T) * static_cast<size_t>(first));
            source += first;
            position += first;
            count -= first;
        }
        if (count > 0)
            std::memcpy(body + position + gapLength, source, sizeof(T) * static_cast<size_t>(count));
    }

    // The contiguous pieces before and after the gap.
    const T* firstPart() const { return body; }
    const T* secondPart() const { return body ? body + part1Length + gapLength : nullptr; }
    int32_t secondPartLength() const { return lengthBody - part1Length; }
    T* rawBody() { return body; }
    const T* rawBody() const { return body; }

    // Moves the gap to the end and returns the elements as one array.
    T* contiguous()
    {
        gapTo(lengthBody);
        return body;
    }

    void gapTo(int32_t position)
    {
        if (position == part1Length)
            return;
        const size_t moved = sizeof(T) * static_cast<size_t>(std::abs(position - part1Length));
        if (position < part1Length)
            std::memmove(body + position + gapLength, body + position, moved);
        else
            std::memmove(body + part1Length, body + part1Length + gapLength, moved);
        gapBufferNoteMoved(moved);
        part1Length = position;
    }

    // Makes room for an insertion of n elements: takes back the room of dropped
    // front elements while that leaves an eighth of the buffer to spare, else
    // grows by half of the size (a quarter above 32M elements) plus n, with
    // smaller reserves when memory is short.
    bool roomFor(int32_t n)
    {
        if (gapLength > n)
            return true;
        if (static_cast<int64_t>(head) + gapLength > static_cast<int64_t>(n) + allocated() / 8) {
            dropHead();
            return true;
        }
        const int32_t held = allocated();
        int64_t reserve = held > 0x2000000 ? held / 4 : held / 2;
        // Near the 32-bit limit the reserve shrinks rather than overflowing; only
        // an insertion that cannot fit at all throws.
        if (static_cast<int64_t>(n) + held > INT32_MAX)
            throw std::runtime_error("GapBuffer::ReAllocate: negative size.");
        reserve = std::min<int64_t>(reserve, INT32_MAX - static_cast<int64_t>(n) - held);
        for (;;) {
            const int64_t newSize = static_cast<int64_t>(n) + reserve + held;
            if (newSize > 0 && reAllocate(static_cast<int32_t>(newSize)))
                return true;
            if (reserve <= 8)
                return false;
            reserve = std::max<int64_t>(8, reserve / 4);
            reserve = std::min<int64_t>(reserve, INT32_MAX - static_cast<int64_t>(n) - held);
        }
    }

    bool reAllocate(int64_t newSize)
    {
        if (newSize < 0 || newSize > INT32_MAX)
            throw std::runtime_error("GapBuffer::ReAllocate: negative size.");
        if (newSize == 0)
            return false;
        gapTo(lengthBody);
        dropHead();
        T* grown = resizeBody(static_cast<size_t>(newSize));
        if (!grown)
            return false;
        body = grown;
        // The new part is not touched yet: the advice still decides its pages.
        // Mappings take their advice as they grow.
        if (!kMayMap && newSize > size)
            adviseHugePages(body + size, static_cast<int64_t>(sizeof(T)) * (newSize - size));
        gapLength += static_cast<int32_t>(newSize) - size;
        size = static_cast<int32_t>(newSize);
        return true;
    }

private:
    static constexpr bool kMayMap = !std::is_pointer<T>::value;

    // Moves the elements before the gap over the room of dropped front
    // elements, which joins the gap; the elements after the gap stay.
    void dropHead()
    {
        if (head == 0)
            return;
        T* block = body - head;
        std::memmove(block, body, sizeof(T) * static_cast<size_t>(part1Length));
        body = block;
        size += head;
        gapLength += head;
        head = 0;
    }

    static size_t bytesFor(int64_t elements) { return sizeof(T) * static_cast<size_t>(elements); }

    T* resizeBody(size_t newElements)
    {
        if (!kMayMap)
            return static_cast<T*>(std::realloc(body, sizeof(T) * newElements));
        return static_cast<T*>(gapBufferResize(body, bytesFor(size), sizeof(T) * newElements));
    }

    void releaseBody()
    {
        if (kMayMap)
            gapBufferFree(body ? body - head : nullptr, bytesFor(allocated()));
        else
            std::free(body ? body - head : nullptr);
    }

    void copyFrom(const GapBuffer& other)
    {
        if (other.size > 0) {
            body = static_cast<T*>(kMayMap ? gapBufferAllocate(bytesFor(other.size))
                                           : std::malloc(bytesFor(other.size)));
            if (!body)
                throw std::bad_alloc();
            std::memcpy(body, other.body, bytesFor(other.size));
        }
        size = other.size;
        lengthBody = other.lengthBody;
        part1Length = other.part1Length;
        gapLength = other.gapLength;
    }

    T* body = nullptr; // the first element; dropped front elements lie before it
    int32_t head = 0;  // dropped front elements whose room is not reused yet
    int32_t size = 0;  // room from body on
    int32_t lengthBody = 0;
    int32_t part1Length = 0;
    int32_t gapLength = 0;
};
