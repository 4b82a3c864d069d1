#pragma once

// What a conversion that ended early may leave in a folder, and the encoder's line that makes it
// seem under way.

#include "tests/support/audio_files.h"

#include <filesystem>
#include <map>
#include <string>

namespace velmora::test
{

// A progress line of the fake encoder's script: the conversion has begun.
inline const std::string progressLine =
    "size=     256kB time=00:00:01.00 bitrate=1405.5kbits/s speed= 125x    \\r";

// Every file of a folder with its content.
inline std::map<std::string, std::string> contents(const std::string& folder)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        all[entry.path().filename().string()] = readFile(entry.path().string());
    return all;
}

inline bool hasTemporaryFile(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".velmora-"))
            return true;
    return false;
}

} // namespace velmora::test
