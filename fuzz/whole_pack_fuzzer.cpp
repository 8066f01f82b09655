// The whole-pack loader and the checker on a temporary copy of the shipped pack. The input is
// a list of edits, each a byte choosing a file of the pack, two bytes of length and the bytes
// that replace that file; the copy is put back after each input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_pack.h"

namespace {

using namespace lirik::fuzzing;

struct Original {
    fs::path file;
    std::string bytes;
};

std::vector<Original> files_of(const fs::path& pack) {
    std::vector<Original> files;
    for (const auto& entry : fs::recursive_directory_iterator(pack)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(files.begin(), files.end(),
              [](const Original& a, const Original& b) { return a.file < b.file; });
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path pack = scratch_copy(LIRIK_FUZZ_PACK, "whole");
    static const std::vector<Original> originals = files_of(pack);
    std::vector<std::size_t> touched;
    std::size_t at = 0;
    while (at + 3 <= size && touched.size() < 8) {
        const std::size_t which = data[at] % originals.size();
        const std::size_t length = std::min<std::size_t>(
            size - at - 3, static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2]);
        write_file(originals[which].file, data + at + 3, length);
        touched.push_back(which);
        at += 3 + length;
    }
    load_and_check(pack);
    for (const std::size_t which : touched) {
        const std::string& bytes = originals[which].bytes;
        write_file(originals[which].file, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   bytes.size());
    }
    return 0;
}
