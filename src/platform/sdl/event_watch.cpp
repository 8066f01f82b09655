/*
 * Peeks at the X11 socket to tell whether a frame needs to read events; due() relies on read() or
 * skipped() being called afterwards to keep its state current.
 */
#include "platform/sdl/event_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>

namespace lirik::sdl {

EventWatch::EventWatch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        m_fd = ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
}

EventWatch EventWatch::on_descriptor(int fd) {
    EventWatch w;
    w.m_fd = fd;
    return w;
}

bool EventWatch::due(bool presented) const {
    if (m_fd < 0 || presented || m_read_any || m_unread_frames >= k_read_every) return true;
    pollfd p{m_fd, POLLIN, 0};
    // The zero timeout never blocks, and errors or hang-ups count as due too, being nonzero.
    return ::poll(&p, 1, 0) != 0;
}

void EventWatch::read(bool any) {
    m_read_any = any;
    m_unread_frames = 0;
}

void EventWatch::skipped() {
    ++m_unread_frames;
}

}  // namespace lirik::sdl
