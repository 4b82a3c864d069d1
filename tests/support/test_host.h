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
    TestHost() { settings.mode = Mode::trimBegin; }

    FieldTexts settings;
    std::vector<std::string> rows{"row"};
    QLineEdit edit;
    bool stop = false;
    std::function<bool()> stopWhen;
    int endTimerEnabled = 0;

    FieldTexts fieldTexts() const override { return settings; }

    int rowCount() const override { return static_cast<int>(rows.size()); }
    std::string rowText(int row) const override { return rows.at(static_cast<std::size_t>(row)); }
    QLineEdit& edit1() override { return edit; }
    bool stopflag() const override { return stop || (stopWhen && stopWhen()); }
    void setStopflag(bool value) override { stop = value; }
    void enableEndTimer() override { ++endTimerEnabled; }
};

} // namespace velmora::test
