/*
 * Parses kind names written as a name or as name:slot, and builds entities from registered
 * factories. An entry holds either a plain factory or a per-slot one, and the presence of the
 * per-slot factory decides which rule a name is checked by. That rule lives in knows, and make
 * relies on it before it dereferences the lookup or the slot.
 */
#include "runtime/kinds.h"

#include <charconv>
#include <stdexcept>

namespace lirik {

std::optional<KindName> KindName::parse(std::string_view text) {
    const auto colon = text.find(':');
    KindName kind;
    kind.name = std::string(text.substr(0, colon));
    if (kind.name.empty()) return std::nullopt;
    if (colon == std::string_view::npos) return kind;
    const std::string_view digits = text.substr(colon + 1);
    int slot = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    // The whole tail must be a number: "song_button:5" gives slot 5, while "song_button:" and
    // "song_button:5x" give nullopt.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    kind.slot = slot;
    return kind;
}

std::string KindName::to_string() const {
    return slot ? name + ":" + std::to_string(*slot) : name;
}

void KindRegistry::add(std::string name, Factory factory) {
    Entry entry;
    entry.plain = std::move(factory);
    // emplace keeps the first registration when the name is taken. Plain and per-slot kinds share
    // one set of names.
    if (!m_entries.emplace(std::move(name), std::move(entry)).second)
        throw std::logic_error("entity kind registered twice");
}

void KindRegistry::add_per_slot(std::string name, int first_slot, int last_slot,
                                SlotFactory factory) {
    Entry entry;
    entry.per_slot = std::move(factory);
    entry.first_slot = first_slot;
    entry.last_slot = last_slot;
    if (!m_entries.emplace(std::move(name), std::move(entry)).second)
        throw std::logic_error("entity kind registered twice");
}

bool KindRegistry::knows(const KindName& kind) const {
    auto it = m_entries.find(kind.name);
    if (it == m_entries.end()) return false;
    const Entry& e = it->second;
    if (e.per_slot) return kind.slot && *kind.slot >= e.first_slot && *kind.slot <= e.last_slot;
    // A plain kind is refused with a slot, just as a per-slot kind is refused without one.
    return !kind.slot;
}

bool KindRegistry::is_per_slot(std::string_view name) const {
    auto it = m_entries.find(name);
    return it != m_entries.end() && static_cast<bool>(it->second.per_slot);
}

std::unique_ptr<Entity> KindRegistry::make(const KindName& kind) const {
    if (!knows(kind)) return nullptr;
    const Entry& e = m_entries.find(kind.name)->second;
    return e.per_slot ? e.per_slot(*kind.slot) : e.plain();
}

}  // namespace lirik
