#pragma once

#include <cstdint>

class Document;

// How far one character moves x while a row is wrapped. The display-line model
// asks only this, so the line layout's own measuring can take over without the
// wrapping changing. GUI thread only.
class WrapMeasurer {
public:
    virtual ~WrapMeasurer();

    // The x after the character at position drawn at x, never before x; next
    // gets the position after the character, at most end and always beyond
    // position.
    virtual double advance(const Document& document, int64_t position, int64_t end, double x,
                           int64_t* next) const = 0;
    // The widest step one byte can give (a tab included): rows of few enough
    // bytes then fit without being measured.
    virtual double widestByte() const = 0;
    // The width every printable ASCII byte (0x20-0x7E) takes wherever it
    // stands, when that is one width for all of them; 0 otherwise. Rows of
    // such bytes then fit by their count.
    virtual double plainByteWidth() const { return 0.0; }
    // The width of a space, the unit of virtual space.
    virtual double spaceWidth() const = 0;

    // A measurer may keep state between the advances of one walk over rows
    // (the document does not change during it); it is dropped at the end.
    virtual void beginPass() const {}
    virtual void endPass() const {}

    // One walk, begun and ended with the scope.
    class Pass {
    public:
        explicit Pass(const WrapMeasurer& measurer) : measurer_(measurer) { measurer_.beginPass(); }
        ~Pass() { measurer_.endPass(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        const WrapMeasurer& measurer_;
    };
};
