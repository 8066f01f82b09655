// One file of a small pack replaced by the input: the parser of that file, then the checker.
// LIRIK_FUZZ_FILE names the file inside the pack.
#include <cstddef>
#include <cstdint>

#include "fuzz_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lirik::fuzzing;
    static const fs::path pack = scratch_copy(LIRIK_FUZZ_PACK, "file");
    write_file(pack / LIRIK_FUZZ_FILE, data, size);
    load_and_check(pack);
    return 0;
}
