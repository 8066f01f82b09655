// Start-up failures said where the user sees them: on stderr as they come, and, when the app
// gives up, in a message box as well, for someone who started it from a desktop menu and has
// no terminal to read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace lirik::sdl {

class StartupErrors {
  public:
    static constexpr std::string_view k_title = "Lirik cannot start";
    // A refused pack can name many files; the box shows this many lines and counts the rest.
    static constexpr std::size_t k_box_lines = 12;

    // Says it on stderr at once ("lirik: MESSAGE") and keeps it for the box.
    void say(std::string_view message);
    // Writes lines already worded for stderr as they stand, and keeps them for the box.
    void write(std::string_view lines);
    // What the box says: every line said so far, up to k_box_lines, then how many more there
    // are and where to read them.
    std::string box_text() const;
    // Shows the box (over `parent` when there is one) until the user closes it. SDL's video
    // must be running: with no display there is no box.
    void show(SDL_Window* parent) const;

  private:
    void keep(std::string_view lines);

    std::vector<std::string> m_lines;
};

}  // namespace lirik::sdl
