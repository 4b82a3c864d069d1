#pragma once

#include "rules/field_rules.h"

#include <string>

namespace velmora
{

// The seven modes, in the order in which the command builder tests them.
enum class Mode { begin, end, beginend, all, begin2, end2, all2 };

// The job's settings as the main window's controls hold them at this moment. The conversion reads
// them when it builds a command and never keeps a copy.
class JobSettings
{
public:
    virtual ~JobSettings() = default;

    virtual Mode mode() const = 0;
    virtual std::string ed_2option() const = 0;   // minimum non-silence duration, seconds
    virtual std::string ed_5option() const = 0;   // maximum silence kept, seconds
    virtual std::string ed_threshold() const = 0; // silence threshold, dB ("-40")
    virtual std::string ed_beginsec() const = 0;  // silence added at the beginning (begin2)
    virtual std::string ed_endsec() const = 0;    // silence added at the end (end2)
    virtual std::string ed_beginsec2() const = 0; // beginning, for all2
    virtual std::string ed_endsec2() const = 0;   // end, for all2
    virtual bool formatConverting() const = 0;    // cbk_audioformatconverting
    virtual std::string audioFormat() const = 0;  // selected item of cb_audioformat, e.g. "*.MP3"
    virtual std::string outputfolder() const = 0;
};

// Plain values, for tests and benchmarks.
struct JobValues final : JobSettings {
    Mode mode_ = Mode::all;
    std::string d{minimumDurationField.initial}, k{keptSilenceField.initial},
        threshold{thresholdField.initial}, beginsec{paddingField.initial},
        endsec{paddingField.initial}, beginsec2{paddingField.initial},
        endsec2{paddingField.initial};
    bool converting = false;
    std::string format = "*.WAV";
    std::string folder;

    Mode mode() const override { return mode_; }
    std::string ed_2option() const override { return d; }
    std::string ed_5option() const override { return k; }
    std::string ed_threshold() const override { return threshold; }
    std::string ed_beginsec() const override { return beginsec; }
    std::string ed_endsec() const override { return endsec; }
    std::string ed_beginsec2() const override { return beginsec2; }
    std::string ed_endsec2() const override { return endsec2; }
    bool formatConverting() const override { return converting; }
    std::string audioFormat() const override { return format; }
    std::string outputfolder() const override { return folder; }
};

// The settings as they are now, as plain values that any thread may read.
inline JobValues snapshotOf(const JobSettings& settings)
{
    JobValues values;
    values.mode_ = settings.mode();
    values.d = settings.ed_2option();
    values.k = settings.ed_5option();
    values.threshold = settings.ed_threshold();
    values.beginsec = settings.ed_beginsec();
    values.endsec = settings.ed_endsec();
    values.beginsec2 = settings.ed_beginsec2();
    values.endsec2 = settings.ed_endsec2();
    values.converting = settings.formatConverting();
    values.format = settings.audioFormat();
    values.folder = settings.outputfolder();
    return values;
}

} // namespace velmora
