#pragma once

#include "playback/pipe_source.h"
#include "playback/playback_run.h"

#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAudioSink;

namespace velmora
{

// Plays a stretch of a file's result through the desktop's sound server: an encoder run writes
// the samples into a pipe (PlaybackRun), and a timer on this thread hands what the pipe holds to
// a QAudioSink, as much as the server has room for. The sink is fed, not left to pull: Qt's
// PulseAudio sink stops pulling after one read that finds nothing, which an encoder just started
// gives, and may not start again. Nothing here waits for the encoder or the server, so the
// window stays free while it plays.
class Player : public QObject
{
public:
    // Called on this thread once playback ends by itself: `played` is false when the encoder gave
    // no sound or the sound output failed.
    using Ended = std::function<void(bool played)>;

    explicit Player(QObject* parent = nullptr);
    // Stops: no encoder outlives the player.
    ~Player() override;

    // Whether the system has a sound output to play through, and if not, why, in a sentence for a
    // tooltip.
    static bool deviceAvailable();
    static QString unavailableReason();

    // Stops what plays and plays `range` of the result that `source` makes of `path`. False when
    // there is no sound output or the encoder could not be started.
    bool play(const std::string& path, const PlaybackSource& source, const PlaybackRange& range);
    void stop();
    bool playing() const { return playing_; }
    // The result's frame being heard now, in playback frames (rules/playback_command.h); where
    // the last playback stopped once it has.
    std::int64_t position() const;
    const PlaybackRange& range() const { return range_; }
    void setEnded(Ended ended) { ended_ = std::move(ended); }
    // The encoder command of the last play(), for tests.
    const Command& command() const { return run_.command(); }

private:
    void check();
    void feed();
    void finish(bool played);
    std::int64_t heardFrames() const;

    PlaybackRun run_;
    PipeSource source_;
    QAudioDevice device_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* out_ = nullptr; // the sink's own device, while it plays
    std::vector<char> buffer_;
    QTimer feed_;
    QTimer watch_;
    PlaybackRange range_;
    std::int64_t stoppedAt_ = 0;
    bool playing_ = false;
    Ended ended_;
};

} // namespace velmora
