#include "text/storage/HugeFileThreshold.h"

namespace {
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kSmallest = 20 * kMiB;
// A 32-bit text holds at most INT32_MAX - 1 bytes; files of that size and more go huge.
constexpr int64_t kLargest = INT32_MAX - 1;
} // namespace

int64_t hugeFileThresholdBytes(int64_t settingMiB, QString* refusal)
{
    if (refusal)
        refusal->clear();
    if (settingMiB > kLargest / kMiB) {
        if (refusal)
            *refusal = QStringLiteral("The huge-file threshold of %1 MiB is more than the 2 GiB that an in-memory "
                                      "text can hold; files from 2 GiB on are opened as huge files.")
                           .arg(settingMiB);
        return kLargest;
    }
    return std::max(kSmallest, settingMiB * kMiB);
}
