// When a desktop frame reads the window's events: when the server's connection has something
// to read, in the frame after one that read some or presented, and at least every few frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/sdl/event_watch.h"

namespace lirik {
namespace {

using sdl::EventWatch;

TEST(EventWatch, a_frame_reads_the_events_only_when_they_may_say_something) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EventWatch w = EventWatch::on_descriptor(fds[0]);
    EXPECT_TRUE(w.due(false)) << "the first frame";
    w.read(false);
    EXPECT_FALSE(w.due(false)) << "nothing sent and nothing read the frame before";
    EXPECT_TRUE(w.due(true)) << "after a present the library may hold events it read meanwhile";
    w.skipped();

    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(w.due(false)) << "the server sent something";
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    w.read(true);
    EXPECT_TRUE(w.due(false)) << "the frame after one that read events";

    w.read(false);
    for (int i = 0; i < EventWatch::k_read_every; ++i) {
        EXPECT_FALSE(w.due(false)) << "frame " << i << " after the last read";
        w.skipped();
    }
    EXPECT_TRUE(w.due(false)) << "at least every " << EventWatch::k_read_every << " frames";
    ::close(fds[0]);
    ::close(fds[1]);

    // With nothing to look at (no X11 window), every frame reads.
    EventWatch blind(nullptr);
    blind.read(false);
    EXPECT_TRUE(blind.due(false));
}

}  // namespace
}  // namespace lirik
