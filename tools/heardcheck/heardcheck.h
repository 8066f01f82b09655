// heardcheck's three parts: the app run with scripted input and a log of its frames, the
// recorder that stamps what it reads with the time it came, and the measure that matches a
// recording against the track.
#pragma once

#include <string>
#include <vector>

namespace lirik::heardcheck {

int run_app(const std::vector<std::string>& args);
int record(const std::vector<std::string>& args);
int measure(const std::vector<std::string>& args);

}  // namespace lirik::heardcheck
