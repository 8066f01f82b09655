// A list row read as a song's names, for what a phone shows of the song outside the page (its
// lock screen): a row is "singer - title", or the title alone.
#pragma once

#include <string>
#include <string_view>

namespace lirik::web {

struct SongNames {
    std::string title;
    std::string singer;  // empty for a row without one
};

SongNames song_names(std::string_view row);

}  // namespace lirik::web
