#include "ui/play_controls.h"

#include "analysis/plan_timeline.h"
#include "playback/joins_player.h"
#include "playback/playback_source.h"
#include "playback/player.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velmora
{

PlayControls::PlayControls(Selection selection, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), play_(new QPushButton(this)),
      playCuts_(new QPushButton(this)), player_(std::make_unique<Player>()),
      joins_(std::make_unique<JoinsPlayer>(*player_))
{
    setObjectName(QStringLiteral("playControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    const struct {
        QPushButton* button;
        const char* name;
        const char* text;
    } buttons[] = {{play_, "btn_play", "Play"}, {playCuts_, "btn_playcuts", "Play cuts"}};
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setText(QLatin1String(b.text));
        b.button->setAccessibleName(QLatin1String(b.text));
        // Checked while it plays: a screen reader says "pressed".
        b.button->setCheckable(true);
        column->addWidget(b.button);
    }
    column->addStretch(1);
    connect(play_, &QPushButton::clicked, this, [this] { togglePlay(); });
    connect(playCuts_, &QPushButton::clicked, this, [this] { togglePlayCuts(); });
    player_->setEnded([this](bool) { showState(); });

    if (!Player::deviceAvailable()) {
        unavailable_ = Player::unavailableReason();
        for (QPushButton* button : {play_, playCuts_}) {
            button->setEnabled(false);
            button->setToolTip(unavailable_);
        }
    }
    showState();
}

PlayControls::~PlayControls()
{
    stop();
}

bool PlayControls::playing() const
{
    return player_->playing();
}

void PlayControls::stop()
{
    joins_->stop();
    player_->setEnded([this](bool) { showState(); });
    showState();
}

void PlayControls::togglePlay()
{
    if (playing()) {
        stop();
        return;
    }
    stop();
    if (const auto selected = selection_()) {
        const PlaybackSource source =
            playbackSourceFor(selected->settings, selected->plan, selected->trace->channels);
        player_->play(selected->path, source, {});
    }
    showState();
}

void PlayControls::togglePlayCuts()
{
    if (playing()) {
        stop();
        return;
    }
    stop();
    if (const auto selected = selection_()) {
        const Plan& plan = selected->plan;
        std::vector<std::int64_t> joins;
        for (const std::int64_t join : joinsOf(plan))
            joins.push_back(playbackFrameOf(join, plan.rate));
        const PlaybackSource source =
            playbackSourceFor(selected->settings, plan, selected->trace->channels);
        joins_->play(selected->path, source,
                     joinRanges(joins, playbackFrameOf(plan.framesAfter, plan.rate), playbackRate),
                     [this](int) { showState(); });
    }
    showState();
}

void PlayControls::showState()
{
    const bool joins = joins_->current() >= 0;
    play_->setChecked(player_->playing() && !joins);
    playCuts_->setChecked(joins);
    play_->setAccessibleDescription(play_->isChecked() ? QStringLiteral("Playing") : unavailable_);
    playCuts_->setAccessibleDescription(
        joins ? QStringLiteral("Playing cut %1").arg(joins_->current() + 1) : unavailable_);
}

} // namespace velmora
