/*
 * Splits a row at its first " - ", so "A - B - C" gives singer "A" and title "B - C".
 */
#include "platform/web/aloud/song_names.h"

namespace lirik::web {

SongNames song_names(std::string_view row) {
    const auto dash = row.find(" - ");
    if (dash == std::string_view::npos) return {std::string(row), {}};
    return {std::string(row.substr(dash + 3)), std::string(row.substr(0, dash))};
}

}  // namespace lirik::web
