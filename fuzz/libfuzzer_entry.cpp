// libFuzzer's entry for one target; LUMIVANE_FUZZ_ENTRY names its function.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return LUMIVANE_FUZZ_ENTRY(data, size); }
