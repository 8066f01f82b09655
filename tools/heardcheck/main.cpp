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
// minimise MS` minimises the window for that long. lyricsim knows neither: give it the script
// without them.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "heardcheck.h"

int main(int argc, char** argv) {
    using lirik::heardcheck::Options;
    Options o;
    o.content = LIRIK_CONTENT_DIR;
    std::vector<std::string> operands;
    lirik::cli::CommandLine cli(
        "heardcheck",
        {"app SCRIPT LOG [--frames N]", "record SOURCE RAW TIMES",
         "measure TRACE RECORDING [--times TIMES] [--channels N] [--content DIR]"},
        "The real app's sound against its clock, as a listener hears it: runs the app with a\n"
        "script's input, records a sound server's source, matches a recording against the\n"
        "track (scripts/measure_heard.sh runs all three).");
    cli.whole("--frames", "N", "app: end after N frames (default 0: once the player is left)",
              o.frames, 0L, 1'000'000'000L);
    cli.text("--times", "TIMES", "measure: the recorder's reads of a raw RECORDING", o.times);
    cli.whole("--channels", "N", "measure: the channels of a raw RECORDING (default 2)", o.channels,
              1, 8);
    cli.text("--content", "DIR", "measure: the content pack (default: the build's)", o.content);
    cli.text("--windows", "FILE",
             "measure: write each matched window (heard at, track place, offset; seconds)",
             o.windows);
    cli.operands(operands, {"MODE", "FILE", "FILE", "FILE"}, 3);
    const std::optional<int> status = cli.parse(argc, argv, [&] {
        const std::string& mode = operands.front();
        const std::size_t want = mode == "record" ? 4 : 3;
        if (mode != "app" && mode != "record" && mode != "measure")
            throw lirik::cli::UsageError{"MODE: expected app, record or measure, got '" + mode +
                                         "'"};
        if (operands.size() != want)
            throw lirik::cli::UsageError{mode + ": expected " + std::to_string(want - 1) +
                                         " files"};
    });
    if (status) return *status;
    o.files.assign(operands.begin() + 1, operands.end());
    try {
        if (operands[0] == "app") return lirik::heardcheck::run_app(o);
        if (operands[0] == "record") return lirik::heardcheck::record(o);
        return lirik::heardcheck::measure(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heardcheck: %s\n", e.what());
        return 2;
    }
}
