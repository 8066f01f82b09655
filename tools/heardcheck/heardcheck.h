// heardcheck's three parts: the app run with scripted input and a log of its frames, the
// recorder that stamps what it reads with the time it came, and the measure that matches a
// recording against the track.
#pragma once

#include <string>
#include <vector>

namespace lirik::heardcheck {

struct Options {
    std::vector<std::string> files;  // the operands after the mode
    long frames = 0;                 // app: 0 runs until the player is left
    std::string times;               // measure: the recorder's reads of a raw recording
    int channels = 2;                // measure: a raw recording's channels
    std::string content;             // measure: the pack
    std::string windows;             // measure: where to write every window's match
};

int run_app(const Options& o);
int record(const Options& o);
int measure(const Options& o);

}  // namespace lirik::heardcheck
