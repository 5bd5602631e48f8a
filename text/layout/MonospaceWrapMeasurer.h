#pragma once

#include "text/layout/WrapMeasurer.h"

// Every character one cell wide, a tab up to the next stop of tabSize cells.
// A character is a UTF-8 lead byte with its continuation bytes; a byte that
// cannot start one stands alone, and no character reaches past the row end.
class MonospaceWrapMeasurer final : public WrapMeasurer {
public:
    MonospaceWrapMeasurer(double cellWidth, int32_t tabSize);

    double advance(const Document& document, int64_t position, int64_t end, double x,
                   int64_t* next) const override;
    double widestByte() const override;
    double plainByteWidth() const override;
    double spaceWidth() const override { return cellWidth_; }

private:
    double cellWidth_;
    int32_t tabSize_;
};
