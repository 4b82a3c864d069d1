#pragma once

#include <string>
#include <string_view>

namespace velmora
{

// What an ffmpeg's libraries are: the configuration they were built with and the versions of
// libavutil, libavcodec and libavformat that run, as its banner prints them ("57. 28.100").
struct EncoderLibraries {
    std::string avutil;
    std::string avcodec;
    std::string avformat;
    std::string configuration;

    bool operator==(const EncoderLibraries&) const = default;
};

// The banner at the start of an encoder's description: the line that starts with
// "ffmpeg version " and the lines after it that start with two blanks, each with its line break.
// Empty unless another line follows it, since a description cut short may end inside the banner.
std::string bannerOf(std::string_view description);

// The libraries a banner names: its "  configuration: " line and, of its "  libavutil ..." lines,
// the version after " / " (the one that runs; the one before is what ffmpeg was built against).
// A field the banner lacks stays empty.
EncoderLibraries bannerLibraries(std::string_view banner);

// A process-wide record of the banner that the encoder at each location printed last, so that a
// description made without starting the encoder can begin as the encoder's would. Safe from any
// thread.
// Keeps the banner of `description` (see bannerOf) for `clientpath`; a description without one
// changes nothing.
void recordEncoderBanner(const std::string& clientpath, std::string_view description);
// The banner kept for `clientpath`; empty while none is known.
std::string encoderBanner(const std::string& clientpath);

} // namespace velmora
