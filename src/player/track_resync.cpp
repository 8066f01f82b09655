#include "player/track_resync.h"

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "player/clock.h"
#include "runtime/context.h"

namespace lirik::player {

namespace {

template <typename F>
void for_each_selected_track(Context& ctx, F&& f) {
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot)
        if (core::globals(ctx).selected(slot)) f(catalogue::slot_info(slot).track);
}

}  // namespace

void TrackResync::on_create(Context&) {
    m_seconds = 0;
    set_timer(k_stop_timer, k_first_stop);
}

// The replay timer is set to 1 from the stop timer's handler, so both fire in one timer pass,
// before any step handler: the end watcher never sees the track silent. Only a track that still
// played at the stop is played again: one that Back silenced, or that ended, stays silent.
void TrackResync::on_timer(Context& ctx, int timer) {
    const bool running = core::globals(ctx).running();
    if (timer == k_stop_timer) {
        m_replaying.clear();
        if (running) {
            for_each_selected_track(ctx, [&](std::string_view track) {
                if (ctx.audio().is_playing(track)) m_replaying.push_back(track);
                ctx.audio().stop(track);
            });
        }
        set_timer(k_replay_timer, 1);
    } else {
        if (running)
            for (std::string_view track : m_replaying)
                ctx.audio().play(track);
        m_replaying.clear();
        set_timer(k_stop_timer, k_cycle);
    }
}

void TrackResync::on_step(Context& ctx) {
    core::Globals& g = core::globals(ctx);
    m_seconds = g.waktu;
    g.waktu = mover_position(ctx) * k_clock_factor;
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        ctx.audio().set_start_position(catalogue::listed_track(track), m_seconds);
}

void TrackResync::write_vars(VarSink& sink) const {
    sink.var("seconds", m_seconds);
}

}  // namespace lirik::player
