/*
 * Merges the kinds of six modules into one registry, from which the world is built with the
 * screens and the pack's state.
 */
#include "assembly/assembly.h"

#include "captions/register.h"
#include "core/register.h"
#include "list/register.h"
#include "player/register.h"
#include "pointers/register.h"
#include "presentation/register.h"

namespace lirik::assembly {

KindRegistry make_kind_registry() {
    KindRegistry kinds;
    core::register_kinds(kinds);
    list::register_kinds(kinds);
    player::register_kinds(kinds);
    pointers::register_kinds(kinds);
    captions::register_kinds(kinds);
    presentation::register_kinds(kinds);
    return kinds;
}

// Members initialise in the class's declaration order, not this list's, so m_kinds and m_state
// must be declared before m_world, which takes both.
Assembly::Assembly(Services services, const content::Pack& pack, const ScreenOptions& options)
    : m_kinds(make_kind_registry()),
      m_state(pack),
      m_world(services, m_kinds, make_screens(options), m_state) {}

}  // namespace lirik::assembly
