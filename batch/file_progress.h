#pragma once

#include <string>

namespace velmora
{

// Where one file's work reports while its encoder runs, and how it learns that it must stop. When
// files go one at a time these reports move the progress dialog directly; a file converted beside
// others reports to its job, and the dialog shows what the jobs report.
class FileProgress
{
public:
    virtual ~FileProgress() = default;

    // Asked at every pass of a run: true ends the run (Cancel).
    virtual bool stopRequested() const = 0;
    // The encoder is at `seconds` of the file's `total` (already placed on the file's own time
    // line), and its clock reads `label` ("Process H:M:S ......").
    virtual void progress(long double seconds, double total, const std::string& label) = 0;
};

// Where the probe's description of a file goes: emptied when the probe's encoder has started, and
// filled with what it printed on every way out of that run.
class DescriptionSink
{
public:
    virtual ~DescriptionSink() = default;

    virtual void begin() = 0;
    virtual void show(const std::string& collected) = 0;
};

} // namespace velmora
