/*
 * Plays the selected file from two checkable buttons and the waveform strip. Play hears the
 * processed result from a point clicked on the strip or from the start; Play cuts hears ranges
 * built from the plan's joins through a JoinsPlayer that shares the one Player. Every start first
 * stops, keeps the selection in heard_ with its PlaybackSource, and starts the playhead timer,
 * which maps the player's position back onto the strip. When the shown file's settings change, a
 * single-shot timer waits for typing to settle, then restarts at the same place only if what is
 * heard would differ.
 */
#include "ui/play_controls.h"

#include "analysis/plan_timeline.h"
#include "playback/joins_player.h"
#include "playback/player.h"
#include "ui/waveform_strip.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora
{

namespace
{

// The playhead's steps: smooth to the eye, and a small share of the main thread.
constexpr int playheadMilliseconds = 40;
// A field's typing settles before playback restarts, as the waveform's column does; the new
// result is then heard within a second.
constexpr int restartMilliseconds = 150;

} // namespace

PlayControls::PlayControls(Selection selection, WaveformStrip& strip, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), strip_(strip),
      play_(new QPushButton(this)), playCuts_(new QPushButton(this)),
      player_(std::make_unique<Player>()), joins_(std::make_unique<JoinsPlayer>(*player_)),
      playhead_(new QTimer(this)), restart_(new QTimer(this))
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
    connect(&strip_, &WaveformStrip::clicked, this, [this](qint64 frame) { startAt(frame); });
    playhead_->setInterval(playheadMilliseconds);
    connect(playhead_, &QTimer::timeout, this, [this] { showPlayhead(); });
    restart_->setSingleShot(true);
    restart_->setInterval(restartMilliseconds);
    connect(restart_, &QTimer::timeout, this, [this] { restartIfChanged(); });

    // Without an output device both buttons stay disabled; the reason becomes their tooltip and,
    // through showState, their accessible description.
    if (!Player::deviceAvailable()) {
        unavailable_ = Player::unavailableReason();
        for (QPushButton* button : {play_, playCuts_}) {
            button->setEnabled(false);
            button->setToolTip(unavailable_);
        }
    }
    // Installs the end callback and draws the initial state of buttons and playhead.
    stop();
}

PlayControls::~PlayControls()
{
    joins_->stop();
    // The end callback captures this, so it is cleared before the controls go.
    player_->setEnded({});
}

bool PlayControls::playing() const
{
    return player_->playing();
}

void PlayControls::stop()
{
    joins_->stop();
    // When playback ends by itself the buttons and playhead are redrawn; the callback's flag is
    // ignored.
    player_->setEnded([this](bool) {
        showState();
        showPlayhead();
    });
    restart_->stop();
    showState();
    showPlayhead();
}

void PlayControls::togglePlay()
{
    if (playing()) {
        stop();
        return;
    }
    std::optional<PlaybackSelection> selected = selection_();
    // With no selection Play only stops.
    if (!selected) {
        stop();
        return;
    }
    const Plan& plan = selected->plan;
    std::int64_t begin = 0;
    // A clicked start counts only if it was made on the trace now shown; once that trace is
    // released, the weak pointer no longer matches.
    if (startTrace_.lock() == selected->trace)
        begin = resultFrameOfStrip(plan, startFrame_);
    // A start at or past the result's end goes back to the beginning: with framesAfter 1000, a
    // start at 1000 plays from 0.
    if (begin >= plan.framesAfter)
        begin = 0;
    // Frames of the plan's rate become frames of the playback rate.
    const std::int64_t playbackBegin = playbackFrameOf(begin, plan.rate);
    playFrom(std::move(*selected), playbackBegin);
}

void PlayControls::togglePlayCuts()
{
    if (playing()) {
        stop();
        return;
    }
    if (std::optional<PlaybackSelection> selected = selection_())
        playJoinsFrom(std::move(*selected), 0);
    else
        stop();
}

void PlayControls::playFrom(PlaybackSelection selection, std::int64_t begin)
{
    stop();
    heardSource_ = playbackSourceFor(selection.settings, selection.plan, selection.trace->channels);
    heard_ = std::move(selection);
    // The playhead timer starts only when the player reports that playback has begun.
    if (player_->play(heard_->path, heardSource_, PlaybackRange{begin, -1}))
        playhead_->start();
    showState();
    showPlayhead();
}

void PlayControls::playJoinsFrom(PlaybackSelection selection, std::int64_t after)
{
    stop();
    const Plan& plan = selection.plan;
    std::vector<std::int64_t> joins;
    // Joins and the result's end are converted to playback frames before the ranges are built from
    // them.
    for (const std::int64_t join : joinsOf(plan))
        joins.push_back(playbackFrameOf(join, plan.rate));
    const std::vector<JoinRange> ranges =
        joinRanges(joins, playbackFrameOf(plan.framesAfter, plan.rate), playbackRate);
    const std::int64_t at = playbackFrameOf(after, plan.rate);
    // The first range that ends after the start point: with range ends 100, 300 and 500 and at =
    // 300, first becomes 2.
    int first = 0;
    while (first < static_cast<int>(ranges.size()) &&
           ranges[static_cast<std::size_t>(first)].end <= at)
        ++first;
    heardSource_ = playbackSourceFor(selection.settings, plan, selection.trace->channels);
    heard_ = std::move(selection);
    // Nothing plays when every range ends at or before the start point; the callback marks the cut
    // being heard on the strip.
    if (first < static_cast<int>(ranges.size()) && joins_->play(
                                                       heard_->path, heardSource_, ranges,
                                                       [this](int join) {
                                                           strip_.setMarkedCut(join);
                                                           showState();
                                                           showPlayhead();
                                                       },
                                                       first))
        playhead_->start();
    showState();
    showPlayhead();
}

void PlayControls::startAt(std::int64_t stripFrame)
{
    std::optional<PlaybackSelection> selected = selection_();
    if (!selected)
        return;
    // The clicked point is kept with its trace whether or not anything plays, so the next Play
    // starts there.
    startTrace_ = selected->trace;
    startFrame_ = stripFrame;
    const Plan& plan = selected->plan;
    const std::int64_t result = resultFrameOfStrip(plan, stripFrame);
    // Cut playback restarts from the first cut after the click; result playback jumps only when
    // the click falls inside the result; otherwise only the playhead is redrawn.
    if (playing() && joins_->current() >= 0)
        playJoinsFrom(std::move(*selected), result);
    else if (playing() && result < plan.framesAfter)
        playFrom(std::move(*selected), playbackFrameOf(result, plan.rate));
    else
        showPlayhead();
}

void PlayControls::selectionShown(const std::string& path)
{
    if (!heard_ || !playing())
        return;
    // Another file shown stops playback; for the same file, each call restarts the 150 ms wait, so
    // a run of keystrokes leads to one check.
    if (path != heard_->path) {
        stop();
        return;
    }
    restart_->start();
}

void PlayControls::restartIfChanged()
{
    if (!heard_ || !playing())
        return;
    std::optional<PlaybackSelection> selected = selection_();
    if (!selected || selected->path != heard_->path)
        return;
    const PlaybackSource source =
        playbackSourceFor(selected->settings, selected->plan, selected->trace->channels);
    // An unchanged source leaves playback undisturbed.
    if (source == heardSource_)
        return;
    const Plan& plan = selected->plan;
    // samePlace gets the old plan, the new plan and the position in the old plan's frames, and
    // gives the frame to carry on from.
    const std::int64_t now =
        samePlace(heard_->plan, plan, planFrameOf(player_->position(), heard_->plan.rate));
    if (joins_->current() >= 0)
        playJoinsFrom(std::move(*selected), now);
    else
        playFrom(std::move(*selected), playbackFrameOf(std::min(now, plan.framesAfter), plan.rate));
}

void PlayControls::showState()
{
    const bool joins = joins_->current() >= 0;
    play_->setChecked(player_->playing() && !joins);
    playCuts_->setChecked(joins);
    play_->setAccessibleDescription(play_->isChecked() ? QStringLiteral("Playing") : unavailable_);
    playCuts_->setAccessibleDescription(
        joins ? QStringLiteral("Playing cut %1").arg(joins_->current() + 1) : unavailable_);
    // Outside cut playback no cut stays marked.
    if (!joins)
        strip_.setMarkedCut(-1);
}

void PlayControls::showPlayhead()
{
    if (heard_ && player_->playing()) {
        const Plan& plan = heard_->plan;
        // Player position to plan frame, then plan frame to strip frame.
        strip_.setPlayhead(stripFrameOf(plan, planFrameOf(player_->position(), plan.rate)));
        return;
    }
    playhead_->stop();
    // Stopped: the line goes back to where the next Play starts.
    const auto start = startTrace_.lock();
    if (start && start.get() == strip_.shownTrace())
        strip_.setPlayhead(startFrame_);
    else
        strip_.setPlayhead(std::nullopt);
}

} // namespace velmora
