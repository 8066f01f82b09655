/*
 * Empties a load result whose pack fails the check, and words the refusal a program prints from
 * the errors left in it.
 */
#include "content/load_checked.h"

#include <utility>

#include "content/check.h"
#include "content/text_source.h"

namespace lirik::content {

LoadResult checked(LoadResult loaded) {
    // Returning here keeps the loader's own errors, which the assignment below would overwrite.
    if (!loaded.pack) return loaded;
    loaded.errors = check_pack(*loaded.pack);
    // Keeps the rule that a pack is set only when `errors` is empty.
    if (!loaded.errors.empty()) loaded.pack.reset();
    return loaded;
}

LoadResult load_checked(const std::filesystem::path& dir, const TrackProbe& tracks) {
    return checked(load_pack(dir, tracks));
}

std::string refusal(std::string_view program, const std::filesystem::path& dir,
                    const std::vector<LoadError>& errors, std::string_view hint) {
    std::string out;
    for (const LoadError& e : errors)
        out += e.to_string() + "\n";
    out.append(program).append(": the content pack at ").append(text::shown_path(dir));
    // `hint` follows "valid" directly, so it must bring its own leading space or punctuation.
    out.append(" is not valid").append(hint).append("\n");
    return out;
}

}  // namespace lirik::content
