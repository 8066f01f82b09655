#include "player/register.h"
#include "catalogue/catalogue.h"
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

namespace lirik::player {

void register_kinds(KindRegistry& kinds) {
    kinds.add<object46>();
    kinds.add<object1>();
    kinds.add<sound_track>();
    kinds.add<musik_1>();
    kinds.add<panggil>();
    kinds.add_per_slot<lyric_sheet>(catalogue::k_first_slot, catalogue::k_last_listed_slot);
    kinds.add<pause>();
    kinds.add<pasu_ya>();
    kinds.add<draw_pause>();
    kinds.add<object74>();
    kinds.add<kembali_kemenu>();
    kinds.add<kembali>();
    kinds.add<object76>();
}

}  // namespace lirik::player
