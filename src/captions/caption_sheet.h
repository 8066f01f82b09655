// Caption sheet of a dormant slot: plays the slot's track and shows the captions whose time
// windows hold the clock; the sheets of slots 27 and 28 also carry page steps.
#pragma once

#include "captions/page_steps.h"
#include "runtime/entity.h"

namespace lirik::captions {

class CaptionSheet final : public Entity {
  public:
    static constexpr std::string_view kind_name = "caption_sheet";
    explicit CaptionSheet(int slot) : m_slot(slot), m_page_steps(slot) {}

    void on_create(Context& ctx) override;
    void on_step(Context& ctx) override;
    void on_draw(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

  private:
    int m_slot;
    PageSteps m_page_steps;
};

}  // namespace lirik::captions
