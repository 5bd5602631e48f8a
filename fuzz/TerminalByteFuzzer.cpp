// libFuzzer entry: random and mutated streams through the terminal byte path.
#include "fuzz/TerminalByteHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    feedTerminalBytes(data, size);
    return 0;
}
