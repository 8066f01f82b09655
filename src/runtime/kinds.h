// The registry of entity kinds: how the runtime makes an entity from its kind's name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/entity.h"

namespace lirik {

// A kind's name with the slot where the kind is per slot: "song_button:5".
struct KindName {
    std::string name;
    std::optional<int> slot;

    // The name a kind's class gives itself (`K::kind_name`).
    template <class K>
    static KindName of() {
        return {std::string(K::kind_name), std::nullopt};
    }
    template <class K>
    static KindName of(int slot) {
        return {std::string(K::kind_name), slot};
    }

    static std::optional<KindName> parse(std::string_view text);
    std::string to_string() const;
};

class KindRegistry {
  public:
    using Factory = std::function<std::unique_ptr<Entity>()>;
    using SlotFactory = std::function<std::unique_ptr<Entity>(int slot)>;

    void add(std::string name, Factory factory);
    // A kind with one variant per slot in [first_slot, last_slot].
    void add_per_slot(std::string name, int first_slot, int last_slot, SlotFactory factory);

    // A kind under the name its class gives itself (`K::kind_name`).
    template <class K>
    void add() {
        add(std::string(K::kind_name), [] { return std::make_unique<K>(); });
    }
    template <class K>
    void add_per_slot(int first_slot, int last_slot) {
        add_per_slot(std::string(K::kind_name), first_slot, last_slot,
                     [](int slot) { return std::make_unique<K>(slot); });
    }

    bool knows(const KindName& kind) const;
    bool is_per_slot(std::string_view name) const;
    // Null for an unknown kind or a slot outside the kind's range.
    std::unique_ptr<Entity> make(const KindName& kind) const;

  private:
    struct Entry {
        Factory plain;
        SlotFactory per_slot;
        int first_slot = 0, last_slot = -1;
    };
    std::map<std::string, Entry, std::less<>> m_entries;
};

}  // namespace lirik
