/*
 * Adds the player's entity kinds to the registry it is given, one plain add each except for the
 * lyric sheets.
 */
#include "player/register.h"
#include "catalogue/catalogue.h"
#include "player/back_key.h"
#include "player/clock_mover.h"
#include "player/coarse_sampler.h"
#include "player/debug_sampler.h"
#include "player/elapsed_readout.h"
#include "player/end_watcher.h"
#include "player/lyric_sheet.h"
#include "player/pause_button.h"
#include "player/pause_icon.h"
#include "player/pause_key.h"
#include "player/return_at_end.h"
#include "player/sheet_spawner.h"
#include "player/track_resync.h"

namespace lirik::player {

void register_kinds(KindRegistry& kinds) {
    kinds.add<ClockMover>();
    kinds.add<DebugSampler>();
    kinds.add<CoarseSampler>();
    kinds.add<TrackResync>();
    kinds.add<SheetSpawner>();
    // The sheet's constructor needs a slot, so this kind is registered over the range of listed
    // slots.
    kinds.add_per_slot<LyricSheet>(catalogue::k_first_slot, catalogue::k_last_listed_slot);
    kinds.add<PauseKey>();
    kinds.add<PauseButton>();
    kinds.add<PauseIcon>();
    kinds.add<EndWatcher>();
    // The end watcher creates this one by its kind name once no listed track plays.
    kinds.add<ReturnAtEnd>();
    kinds.add<BackKey>();
    kinds.add<ElapsedReadout>();
}

}  // namespace lirik::player
