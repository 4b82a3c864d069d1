#include "playback/playback_run.h"

#include "encoder/clientpath.h"

#include <fcntl.h>

namespace velmora
{

PlaybackRun::PlaybackRun() = default;

PlaybackRun::~PlaybackRun()
{
    stop();
}

bool PlaybackRun::start(const std::string& path, const PlaybackSource& source,
                        const PlaybackRange& range)
{
    stop();
    std::string scriptPath;
    if (!source.cutGraph.empty()) {
        script_ = std::make_unique<ScriptFile>(playbackScript(source.cutGraph, range));
        scriptPath = script_->path();
        if (scriptPath.empty()) {
            stop();
            return false;
        }
    }
    if (!samples_.open()) {
        stop();
        return false;
    }
    const int fd = samples_.read.get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    command_ = playbackCommand(clientpath(), path, source.filter, scriptPath, range,
                               "pipe:" + std::to_string(samples_.write.get()));
    run_ = std::make_unique<FeederRun>();
    // The run takes the write end: once the encoder holds its own, the pipe ends with it.
    if (!run_->start(command_, samples_.write.release())) {
        stop();
        return false;
    }
    return true;
}

void PlaybackRun::stop()
{
    // The group first, so that the encoder does not block on a pipe that nobody reads.
    if (run_)
        run_->stop();
    run_.reset();
    samples_.read.close();
    samples_.write.close();
    script_.reset();
}

} // namespace velmora
