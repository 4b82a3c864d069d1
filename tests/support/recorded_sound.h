#pragma once

// What a sound server's monitor recorded, held against what was expected to be heard: a decoded
// output, lined up with the recording, and how well and how completely the recording holds it.

#include "rules/field_texts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::test
{

// Interleaved stereo float frames.
using Stereo = std::vector<float>;

// The file decoded by the encoder to stereo float at its own rate; empty when that fails.
Stereo decodedStereo(const std::string& path);

// The conversion's output of `input` under `texts`, written into `folder`, decoded and removed
// again; empty, with a test failure added, when the conversion fails.
Stereo convertedStereo(const std::string& input, const FieldTexts& texts,
                       const std::string& folder);

// The first frame with a sample above the level, or the frame count.
std::size_t firstLoudFrame(const Stereo& samples, float level);

// How well the recording holds the expected sound: the correlation of all the expected frames
// with those recorded, lined up where the first 1.3 s of the sound match best (within 50 ms of
// where the sound begins in each), and which expected frames the recording lacks. The monitor may
// miss the first few milliseconds of a stream: the server rewinds the sink to play a new stream at
// once, which a monitor, already recorded, cannot follow.
struct Match {
    double correlation = 0;
    std::size_t missingAtEnd = 0;   // expected frames after the recording's end
    std::size_t missingAtStart = 0; // expected frames before its start
    std::size_t soundExpected = 0, soundRecorded = 0, recordedFrames = 0; // for the messages
};
Match matchRecording(const Stereo& recorded, const Stereo& expected);

} // namespace velmora::test
