/*
 * Collects start-up messages line by line while echoing them to stderr, then builds a message box
 * from the collected lines. say() and write() both end in keep(), which does the splitting, so
 * box_text() can count and cut by line.
 */
#include "platform/sdl/startup_errors.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace lirik::sdl {

void StartupErrors::say(std::string_view message) {
    std::fprintf(stderr, "lirik: %.*s\n", static_cast<int>(message.size()), message.data());
    keep(message);
}

void StartupErrors::write(std::string_view lines) {
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    // Without this the final newline would make keep() add an empty line.
    if (!lines.empty() && lines.back() == '\n') lines.remove_suffix(1);
    keep(lines);
}

void StartupErrors::keep(std::string_view lines) {
    std::size_t start = 0;
    // "a\nb" gives "a" at 0 and "b" at 2, then start is 4, past the size of 3, and the loop ends.
    while (start <= lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        m_lines.emplace_back(lines.substr(start, end - start));
        start = end + 1;
    }
}

std::string StartupErrors::box_text() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size() && i < k_box_lines; ++i)
        text += m_lines[i] + "\n";
    // With 15 lines kept, 12 are shown and the text ends by counting 3 more.
    if (m_lines.size() > k_box_lines)
        text += "... and " + std::to_string(m_lines.size() - k_box_lines) +
                " more lines: start lirik from a terminal to read them all.\n";
    return text;
}

void StartupErrors::show(SDL_Window* parent) const {
    const std::string title(k_title);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), box_text().c_str(), parent) !=
        0)
        std::fprintf(stderr, "lirik: cannot show the message box: %s\n", SDL_GetError());
}

}  // namespace lirik::sdl
