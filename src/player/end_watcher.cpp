#include "player/end_watcher.h"

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "player/return_at_end.h"
#include "runtime/context.h"

namespace lirik::player {

namespace {

// A paused track counts as playing, so a pause never ends the song.
bool any_listed_track_playing(Context& ctx) {
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        if (ctx.audio().is_playing(catalogue::listed_track(track))) return true;
    return false;
}

}  // namespace

void EndWatcher::on_step(Context& ctx) {
    if (!any_listed_track_playing(ctx)) {
        ctx.create(KindName::of<ReturnAtEnd>(), x, y);
        ctx.remove(*this);
    }
    if (core::globals(ctx).paused())
        ctx.audio().pause_all();
    else
        ctx.audio().resume_all();
}

}  // namespace lirik::player
