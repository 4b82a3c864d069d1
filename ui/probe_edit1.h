#pragma once

// edit1, the main window's one-pixel field, as the place where the probe's description goes.

#include "batch/file_progress.h"
#include "batch/getfileinfo.h"

#include <functional>
#include <string>

class QLineEdit;

namespace velmora
{

// The probe with its description going to edit1: the encoder's output is collected, exactly as
// it comes, as the text of edit1. Returns true when a
// usable duration was found; otherwise false with the reason "No duration!" or a run failure code
// "getfileinfo_1" to "getfileinfo_4". When stopRequested (asked at every pass) says stop, the
// encoder is ended and the probe returns false without touching the reason or ffinfo. `detail`,
// when given, receives with "No duration!" the encoder's own error line, if it printed one.
bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo, QLineEdit& edit1,
                 std::function<bool()> stopRequested = {}, std::string* detail = nullptr);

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
