#include "player/musik_1.h"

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

void musik_1::on_create(Context&) {
    m_seconds = 0;
    set_timer(k_stop_timer, k_first_stop);
}

// The replay timer is set to 1 from the stop timer's handler, so both fire in one timer pass,
// before any step handler: the end watcher never sees the track silent.
void musik_1::on_timer(Context& ctx, int timer) {
    const bool running = core::globals(ctx).running();
    if (timer == k_stop_timer) {
        if (running) for_each_selected_track(ctx, [&](auto track) { ctx.audio().stop(track); });
        set_timer(k_replay_timer, 1);
    } else {
        if (running) for_each_selected_track(ctx, [&](auto track) { ctx.audio().play(track); });
        set_timer(k_stop_timer, k_cycle);
    }
}

void musik_1::on_step(Context& ctx) {
    core::Globals& g = core::globals(ctx);
    m_seconds = g.waktu;
    g.waktu = mover_position(ctx) * k_clock_factor;
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        ctx.audio().set_start_position(catalogue::listed_track(track), m_seconds);
}

void musik_1::write_vars(VarSink& sink) const {
    sink.var("seconds", m_seconds);
}

}  // namespace lirik::player
