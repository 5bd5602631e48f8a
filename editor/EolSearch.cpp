/*
 * Finds the line-end style across chunk borders by holding back a CR that ends a chunk.
 */
#include "editor/EolSearch.h"

#include "app/Tovik.h"
#include "editor/TextShape.h"

#include <QByteArray>

bool EolSearch::feed(const char* bytes, int64_t length)
{
    if (eol_ != 0)
        return true;
    if (length <= 0)
        return false;
    if (carriedCr_) {
        carriedCr_ = false;
        // "ab\r" followed by "\ncd" is judged here as "\r\ncd", so the pair is seen whole.
        QByteArray window(1, '\r');
        window.append(bytes, static_cast<int>(length));
        eol_ = TextShape::detectEol(window.constData(), window.size());
        return true;
    }
    const bool endsInCr = bytes[length - 1] == '\r';
    eol_ = TextShape::detectEol(bytes, endsInCr ? length - 1 : length);
    // A style found earlier in the chunk makes its last CR irrelevant.
    carriedCr_ = eol_ == 0 && endsInCr;
    return eol_ != 0;
}

int EolSearch::finish()
{
    if (eol_ == 0 && carriedCr_)
        eol_ = Tovik::CR;
    carriedCr_ = false;
    return eol_;
}
