// The fold engine ahead of its pass: where the lexer has lexed the text on
// screen before coming there from the top, the token scan runs over that text
// alone and the regions are rebuilt, so that its folds show at once. The
// progress stays where it was; the marks written ahead are cleared where the
// lexer, coming from the top, restyles that text, and the pass scans it again.
#include "lang/features/DocumentFold.h"

#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"

#include <algorithm>

namespace Lang {

void DocumentFold::passAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel)
{
    const int64_t kept = progress();
    start = std::max(start, kept);
    end = std::min(end, document_.length());
    if (start >= end)
        return;
    cancel_ = &cancel;
    startScan();
    const int32_t runs = tokenClasses_ ? tokenClasses_->languageRunCount() : 1;
    for (int32_t run = tokenClasses_ ? tokenClasses_->languageRunFromPosition(start) : 0; run < runs; ++run) {
        const int64_t runStart = tokenClasses_ ? tokenClasses_->languageRunStart(run) : 0;
        const int64_t runEnd = tokenClasses_ ? tokenClasses_->languageRunEnd(run) : document_.length();
        if (runStart >= end || interrupted_ || cancelled())
            break;
        const int languageIndex = tokenClasses_ ? tokenClasses_->classAt(run) & 0x1F : 0;
        scanTokens(std::max(runStart, start), std::min(runEnd, end), languageIndex);
        if (interrupted_)
            break;
    }
    endScan();
    setProgress(kept);
    // A cancelled scan leaves its regions to the next pass.
    if (!interrupted_ && !cancelled())
        buildRegions();
    else
        interrupted_ = true;
}

} // namespace Lang
