#pragma once

#include <string>

namespace velmora
{

// What is known about the file being processed. Empty text means not found. The batch empties
// all four before each file; the probe fills duration and the bitrates, the batch sets filename,
// and the conversion reads them.
struct Tffinfo {
    std::string filename; // the input's full path
    std::string duration; // normally hours:minutes:seconds with hundredths
    std::string bitrate;  // overall, decimal digits in kb/s
    std::string abitrate; // audio stream, decimal digits in kb/s
};

} // namespace velmora
