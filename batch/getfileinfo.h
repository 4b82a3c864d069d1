#pragma once

#include "batch/file_progress.h"

#include "encoder/command.h"
#include "rules/ffinfo.h"

#include <cstddef>
#include <functional>
#include <string>

namespace velmora
{

// The most of a description that the probe keeps and parses. Real descriptions stay far below it
// (a 1 MB lyrics tag makes 1.4 MB); an encoder that never stops talking would otherwise fill
// memory.
inline constexpr std::size_t probeDescriptionLimit = 8u << 20;

// The most of it that edit1 shows. A line edit lays out its whole text, about 40 bytes for every
// character, so a longer text would cost more memory than the rest of the program.
inline constexpr std::size_t edit1Limit = 1u << 20;

// The description invocation: the encoder, "-i" and the file.
Command probeCommand(const std::string& clientpath, const std::string& path);

// Asks the encoder to describe the file and reads its duration and bitrates into ffinfo. The
// encoder's output goes, exactly as it comes, to `description`: emptied once the encoder has
// started, and given what was collected (up to edit1Limit) on every way out of it. Returns true
// when a usable duration was found; otherwise false with the reason "No duration!" or a run
// failure code "getfileinfo_1" to "getfileinfo_4". When stopRequested (asked at every pass) says
// stop, the encoder is ended and the probe returns false without touching the reason or ffinfo.
// `detail`, when given, receives with "No duration!" the encoder's own error line, if it printed
// one.
bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo,
                 DescriptionSink& description, std::function<bool()> stopRequested = {},
                 std::string* detail = nullptr);

} // namespace velmora
