#pragma once

#include "encoder/feeder_run.h"
#include "encoder/pipe.h"
#include "encoder/script_file.h"
#include "playback/playback_source.h"
#include "rules/playback_command.h"

#include <memory>
#include <string>

namespace velmora
{

// One encoder run that writes a stretch of a file's result into a pipe of its own, as playback's
// samples (rules/playback_command.h). The encoder runs in a process group of its own, listed with
// the janitor; stop() or the destructor ends it at once.
class PlaybackRun
{
public:
    PlaybackRun();
    ~PlaybackRun();
    PlaybackRun(const PlaybackRun&) = delete;
    PlaybackRun& operator=(const PlaybackRun&) = delete;

    // Stops any run first. False when no pipe, script or encoder could be had.
    bool start(const std::string& path, const PlaybackSource& source, const PlaybackRange& range);
    // The pipe's read end, non-blocking; -1 when nothing runs. End of file: the run wrote all.
    int descriptor() const { return samples_.read.get(); }
    // The command of the last start, for tests and messages.
    const Command& command() const { return command_; }
    void stop();

private:
    std::unique_ptr<FeederRun> run_;
    std::unique_ptr<ScriptFile> script_; // read by the encoder at its start; kept while it runs
    Pipe samples_;
    Command command_;
};

} // namespace velmora
