// Checks a loaded pack against every count, range and fixed value that the catalogue's
// tables promise about the content.
#pragma once

#include <memory>
#include <vector>

#include "content/pack.h"

namespace lirik::content {

// Each failure names the file and, where an entry is at fault, its line.
std::vector<LoadError> check_pack(const Pack& pack);

// The same checks a part at a time, for a program that gives its thread back between them
// (a page's start). The pack must outlive it.
class PackChecking {
  public:
    explicit PackChecking(const Pack& pack);
    ~PackChecking();
    PackChecking(const PackChecking&) = delete;
    PackChecking& operator=(const PackChecking&) = delete;

    // Runs the next part; false once every part has run.
    bool step();
    // The errors of every part, the ones not run yet run first; what check_pack gives.
    std::vector<LoadError> take();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace lirik::content
