#pragma once

// The "Play" and "Play cuts" buttons beside the waveform: the selected file played as the mode
// and fields would write it, or each of its joins in turn, with a playhead on the waveform.

#include "playback/playback_source.h"
#include "ui/list_preview.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;
class QTimer;

namespace velmora
{

class JoinsPlayer;
class Player;
class WaveformStrip;

class PlayControls : public QWidget
{
public:
    // What is selected at the moment it is asked.
    using Selection = std::function<std::optional<PlaybackSelection>()>;

    PlayControls(Selection selection, WaveformStrip& strip, QWidget* parent = nullptr);
    ~PlayControls() override;

    QPushButton* playButton() const { return play_; }
    QPushButton* playCutsButton() const { return playCuts_; }
    const Player& player() const { return *player_; }
    // Whether a sound output was there when the window was made.
    bool available() const { return unavailable_.isEmpty(); }

    // Play, or Stop while anything plays.
    void togglePlay();
    void togglePlayCuts();
    void stop();
    bool playing() const;

    // The strip shows `path` anew (another selection, or the settings changed); empty for none.
    // Playback of another file stops; a changed result is played on from the same sound.
    void selectionShown(const std::string& path);

private:
    // Plays the selection's result from the playback frame `begin`.
    void playFrom(PlaybackSelection selection, std::int64_t begin);
    // Plays the selection's joins, from the first that ends after the result's frame `after`.
    void playJoinsFrom(PlaybackSelection selection, std::int64_t after);
    // A click on the waveform: playback starts there, now if it plays, else at the next Play.
    void startAt(std::int64_t stripFrame);
    void restartIfChanged();
    void showState();
    void showPlayhead();

    Selection selection_;
    WaveformStrip& strip_;
    QPushButton* play_;
    QPushButton* playCuts_;
    QString unavailable_; // why the buttons are disabled, when they are
    std::unique_ptr<Player> player_;
    std::unique_ptr<JoinsPlayer> joins_;
    QTimer* playhead_; // moves the strip's playhead while something plays
    QTimer* restart_;  // a short pause after a change of the fields, as the strip's
    // What plays, or played last: its file, plan and the graph that makes it.
    std::optional<PlaybackSelection> heard_;
    PlaybackSource heardSource_;
    // Where the last click on the waveform fell, for the file of that trace.
    std::weak_ptr<const LevelTrace> startTrace_;
    std::int64_t startFrame_ = 0;
};

} // namespace velmora
