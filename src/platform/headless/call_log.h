// The platform calls a frame made, in order, as the simulator's trace shows them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lirik::headless {

class CallLog {
  public:
    void add(std::string call) { m_calls.push_back(std::move(call)); }
    std::vector<std::string> take() { return std::exchange(m_calls, {}); }
    const std::vector<std::string>& calls() const { return m_calls; }

  private:
    std::vector<std::string> m_calls;
};

}  // namespace lirik::headless
