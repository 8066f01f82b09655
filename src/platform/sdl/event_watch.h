// Whether a frame should read the window's events. Reading them costs SDL a round through the
// display's library and the kernel, about as much as the frame's own wake-up, and while a song
// plays most frames have nothing to read. On X11 a look at the server's connection tells.
#pragma once

struct SDL_Window;

namespace lirik::sdl {

class EventWatch {
  public:
    // Without a connection to look at (not X11), every frame reads the events.
    explicit EventWatch(SDL_Window* window);
    // Looks at `fd` for the server's connection (-1: none).
    static EventWatch on_descriptor(int fd);

    // Whether this frame reads the events: the server sent something; the frame before read
    // some (what they asked of the window may answer with more); it presented (the library
    // may have queued events while it waited for the server); or a few frames went by
    // without a read, for what SDL keeps of its own (a quit by a signal, the screen saver).
    bool due(bool presented) const;
    // The frame read the events, `any` of them, or it read none.
    void read(bool any);
    void skipped();

    // Frames that read nothing at most before one reads anyway.
    static constexpr int k_read_every = 8;

  private:
    EventWatch() = default;

    int m_fd = -1;
    int m_unread_frames = 0;
    bool m_read_any = true;
};

}  // namespace lirik::sdl
