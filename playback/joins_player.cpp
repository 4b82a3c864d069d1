/*
 * Plays the join ranges one after another through the shared Player. play() stores the ranges and
 * installs an end callback. Each end that reports a full play advances current_ and starts the
 * next range through playNext().
 */
#include "playback/joins_player.h"

namespace velmora
{

JoinsPlayer::~JoinsPlayer()
{
    stop();
}

bool JoinsPlayer::play(const std::string& path, const PlaybackSource& source,
                       std::vector<JoinRange> ranges, Playing playing, int first)
{
    stop();
    path_ = path;
    source_ = source;
    ranges_ = std::move(ranges);
    playing_ = std::move(playing);
    player_.setEnded([this](bool played) {
        // An end that was not played through ends the whole sequence and reports -1.
        if (!played) {
            current_ = -1;
            if (playing_)
                playing_(-1);
            return;
        }
        ++current_;
        playNext();
    });
    current_ = first;
    return playNext();
}

bool JoinsPlayer::playNext()
{
    while (current_ >= 0 && current_ < static_cast<int>(ranges_.size())) {
        const JoinRange& range = ranges_[static_cast<std::size_t>(current_)];
        if (player_.play(path_, source_, PlaybackRange{range.begin, range.end})) {
            if (playing_)
                playing_(current_);
            return true;
        }
        // A run that could not start ends the whole: the next would meet the same.
        break;
    }
    current_ = -1;
    if (playing_)
        playing_(-1);
    return false;
}

void JoinsPlayer::stop()
{
    current_ = -1;
    // The callback goes before the player stops, so no end from this stop advances the sequence or
    // calls playing_.
    player_.setEnded({});
    player_.stop();
}

} // namespace velmora
