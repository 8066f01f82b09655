#include "core/catalogue.h"
#include "core/kinds.h"
#include "player/draw_pause.h"
#include "player/kembali.h"
#include "player/kembali_kemenu.h"
#include "player/lyric_sheet.h"
#include "player/musik_1.h"
#include "player/object1.h"
#include "player/object46.h"
#include "player/object74.h"
#include "player/object76.h"
#include "player/panggil.h"
#include "player/pasu_ya.h"
#include "player/pause.h"
#include "player/sound_track.h"

namespace lirik {

void register_player_kinds(KindRegistry& kinds) {
    using namespace player;
    kinds.add("object46", [] { return std::make_unique<object46>(); });
    kinds.add("object1", [] { return std::make_unique<object1>(); });
    kinds.add("sound_track", [] { return std::make_unique<sound_track>(); });
    kinds.add("musik_1", [] { return std::make_unique<musik_1>(); });
    kinds.add("panggil", [] { return std::make_unique<panggil>(); });
    kinds.add_per_slot("lyric_sheet", core::k_first_slot, core::k_last_listed_slot,
                       [](int slot) { return std::make_unique<lyric_sheet>(slot); });
    kinds.add("pause", [] { return std::make_unique<player::pause>(); });
    kinds.add("pasu_ya", [] { return std::make_unique<pasu_ya>(); });
    kinds.add("draw_pause", [] { return std::make_unique<draw_pause>(); });
    kinds.add("object74", [] { return std::make_unique<object74>(); });
    kinds.add("kembali_kemenu", [] { return std::make_unique<kembali_kemenu>(); });
    kinds.add("kembali", [] { return std::make_unique<kembali>(); });
    kinds.add("object76", [] { return std::make_unique<object76>(); });
}

}  // namespace lirik
