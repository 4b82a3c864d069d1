#pragma once

#include "analysis/plan_timeline.h"
#include "playback/player.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora
{

// "Play cuts": each join of the result played in turn, with about a second on each side, through
// a player, each as a run of its own. The window marks the join that `playing` names.
class JoinsPlayer
{
public:
    // Called with the index of the join that starts playing, and with -1 once all have played or
    // playback failed; not after stop().
    using Playing = std::function<void(int join)>;

    explicit JoinsPlayer(Player& player) : player_(player) {}
    ~JoinsPlayer();

    // Stops what plays and plays the ranges (joinRanges) in order, from the one at `first`. False
    // when that one cannot start.
    bool play(const std::string& path, const PlaybackSource& source, std::vector<JoinRange> ranges,
              Playing playing, int first = 0);
    void stop();
    // The join playing now, -1 when none.
    int current() const { return current_; }

private:
    bool playNext();

    Player& player_;
    std::string path_;
    PlaybackSource source_;
    std::vector<JoinRange> ranges_;
    Playing playing_;
    int current_ = -1;
};

} // namespace velmora
