#pragma once

#include <string>
#include <string_view>

namespace velmora
{

// True when the encoder's banner stands in the previous chunk joined with the current one, so
// that a banner the pipe split across two reads is still found.
bool bannerSeen(std::string_view previous, std::string_view chunk);

// The version that a banner in `text` names: the word after "ffmpeg version", up to a blank or
// the text's end; empty without a banner.
std::string bannerVersion(std::string_view text);

// Starts the encoder with no arguments and returns true as soon as its banner has been seen.
// On a failure to run it, `code` receives "001" to "004"; an encoder that ends without the banner
// leaves `code` untouched. The version that the banner names becomes encoderVersion().
bool checkclient(std::string& code);

} // namespace velmora
