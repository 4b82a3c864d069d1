#pragma once

// The "Play" and "Play cuts" buttons beside the waveform: the selected file played as the mode
// and fields would write it, or each of its joins in turn.

#include "ui/list_preview.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace velmora
{

class JoinsPlayer;
class Player;

class PlayControls : public QWidget
{
public:
    // What is selected at the moment a button is pressed.
    using Selection = std::function<std::optional<PlaybackSelection>()>;

    explicit PlayControls(Selection selection, QWidget* parent = nullptr);
    ~PlayControls() override;

    QPushButton* playButton() const { return play_; }
    QPushButton* playCutsButton() const { return playCuts_; }
    const Player& player() const { return *player_; }

    // Play, or Stop while anything plays.
    void togglePlay();
    void togglePlayCuts();
    void stop();
    bool playing() const;

private:
    void showState();

    Selection selection_;
    QPushButton* play_;
    QPushButton* playCuts_;
    QString unavailable_; // why the buttons are disabled, when they are
    std::unique_ptr<Player> player_;
    std::unique_ptr<JoinsPlayer> joins_;
};

} // namespace velmora
