#pragma once

#include "ui/batch_host.h"

#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

namespace velmora::test
{

// The main window's side of a batch as plain values: settings, rows, a real edit1 and stopflag.
// `stopWhen`, when set, is asked whenever stopflag is read, so a test can press Cancel at a
// chosen moment of a run.
class TestHost : public BatchHost
{
public:
    // Trim at the beginning: a conversion is one encoder run, as a fake encoder's script plays
    // it (trim all reads the file's levels in a run of its own first).
    TestHost() { settings.mode_ = Mode::begin; }

    JobValues settings;
    std::vector<std::string> rows{"row"};
    QLineEdit edit;
    bool stop = false;
    std::function<bool()> stopWhen;
    int endTimerEnabled = 0;

    Mode mode() const override { return settings.mode(); }
    std::string ed_2option() const override { return settings.ed_2option(); }
    std::string ed_5option() const override { return settings.ed_5option(); }
    std::string ed_threshold() const override { return settings.ed_threshold(); }
    std::string ed_beginsec() const override { return settings.ed_beginsec(); }
    std::string ed_endsec() const override { return settings.ed_endsec(); }
    std::string ed_beginsec2() const override { return settings.ed_beginsec2(); }
    std::string ed_endsec2() const override { return settings.ed_endsec2(); }
    bool formatConverting() const override { return settings.formatConverting(); }
    std::string audioFormat() const override { return settings.audioFormat(); }
    std::string outputfolder() const override { return settings.outputfolder(); }

    int rowCount() const override { return static_cast<int>(rows.size()); }
    std::string rowText(int row) const override { return rows.at(static_cast<std::size_t>(row)); }
    QLineEdit& edit1() override { return edit; }
    bool stopflag() const override { return stop || (stopWhen && stopWhen()); }
    void setStopflag(bool value) override { stop = value; }
    void enableEndTimer() override { ++endTimerEnabled; }
};

} // namespace velmora::test
