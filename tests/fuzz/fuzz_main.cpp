// One libFuzzer program per target; FUZZ_TARGET_NAME picks it from the list in targets.h.
#include <cstdlib>
#include <cstring>

#include "targets.h"

namespace {
int (*Pick())(const uint8_t*, size_t) {
    for (const fuzz::Target& t : fuzz::kTargets)
        if (std::strcmp(t.name, FUZZ_TARGET_NAME) == 0) return t.run;
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int (*const run)(const uint8_t*, size_t) = Pick();
    return run(data, size);
}
