#pragma once

#include "batch/file_progress.h"

#include "batch/ffinfo.h"
#include "encoder/command.h"

#include <cstddef>
#include <functional>
#include <string>

class QLineEdit;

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
// encoder's output is collected, exactly as it comes, as the text of edit1. Returns true when a
// usable duration was found; otherwise false with the reason "No duration!" or a run failure code
// "getfileinfo_1" to "getfileinfo_4". When stopRequested (asked at every pass) says stop, the
// encoder is ended and the probe returns false without touching the reason or ffinfo. `detail`,
// when given, receives with "No duration!" the encoder's own error line, if it printed one.
bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo, QLineEdit& edit1,
                 std::function<bool()> stopRequested = {}, std::string* detail = nullptr);

// The same probe with its description going to `description` instead of a field: emptied once the
// encoder has started, and given what was collected (up to edit1Limit) on every way out of it.
bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo,
                 DescriptionSink& description, std::function<bool()> stopRequested = {},
                 std::string* detail = nullptr);

} // namespace velmora

namespace velmora
{

// Puts a whole description in edit1 at once, as a probe's run leaves it.
void showInEdit1(QLineEdit& edit1, const std::string& description);

// edit1 as the place of a description.
class LineEditDescription final : public DescriptionSink
{
public:
    explicit LineEditDescription(QLineEdit& edit1);
    void begin() override;
    void show(const std::string& collected) override;

private:
    QLineEdit& edit1_;
};

} // namespace velmora
