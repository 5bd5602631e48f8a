#pragma once

#include <QString>

#include <cstdint>

// The file size from which a document is held in 64-bit block storage, from
// the setting "editor.hugeFileThreshold" in MiB. Below 20 MiB it is raised to
// 20 MiB. The 32-bit storage holds less than 2 GiB, so a setting above that is
// refused: the threshold stays just below 2 GiB and refusal (when given) says why.
int64_t hugeFileThresholdBytes(int64_t settingMiB, QString* refusal = nullptr);
