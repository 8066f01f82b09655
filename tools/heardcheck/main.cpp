// heardcheck: the real app's sound against its clock, as a listener hears it.
//
//   heardcheck app SCRIPT LOG.jsonl [--frames N]
//       runs the app (window, loop, audio device) with the script's input and writes one line
//       per frame: lyricsim's trace fields and the time the frame was due.
//   heardcheck record SOURCE RAW TIMES
//       records a PulseAudio source (16-bit stereo at 22050 Hz) into RAW until stopped, and
//       writes, for each read, its monotonic time, the bytes so far and the server's latency.
//   heardcheck measure TRACE RECORDING [--times TIMES] [--channels N] [--content DIR]
//       matches the recording (a WAV, or raw 16-bit samples with their TIMES) against the
//       selected slot's track sample by sample and prints how far behind the clock it sounds.
//
// The script is lyricsim's (`FRAME tap X Y`, `FRAME key CODE`, `FRAME scroll bottom`) with two
// events of the desktop: `FRAME stall MS` blocks the main thread after the frame, `FRAME
// minimise MS` minimises the window for that long. lyricsim ignores neither: give it the script
// without them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "heardcheck.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "app") return lirik::heardcheck::run_app(args);
        if (!args.empty() && args[0] == "record") return lirik::heardcheck::record(args);
        if (!args.empty() && args[0] == "measure") return lirik::heardcheck::measure(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heardcheck: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr,
                 "usage: heardcheck app SCRIPT LOG [--frames N]\n"
                 "       heardcheck record SOURCE RAW TIMES\n"
                 "       heardcheck measure TRACE RECORDING [--times TIMES] [--channels N] "
                 "[--content DIR]\n");
    return 2;
}
