// A decoded block of any channel count as left and right: a track's channels stand in the
// codec's order (three: left, centre, right; six: front left, centre, front right, rear left,
// rear right, low frequencies), so planes 0 and 1 are a left and a right only for one or two.
#pragma once

namespace lirik::mixer {

// Writes `frames` frames of `planes` (one a channel) into `out`, left and right interleaved:
// the centre and the surrounds at -3 dB on their sides, the low frequencies left out, each sum
// held within [-1, 1]. One channel is heard on both sides; past eight, whose order the codec
// leaves to the stream, planes 0 and 1 are taken as left and right.
void downmix_to_stereo(float* const* planes, int channels, int frames, float* out);

}  // namespace lirik::mixer
