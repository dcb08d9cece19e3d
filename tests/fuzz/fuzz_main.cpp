// The libFuzzer entry of one target; KERTO_FUZZ_TARGET names its function.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::KERTO_FUZZ_TARGET(data, size);
}
