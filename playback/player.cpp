#include "playback/player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace velmora
{

namespace
{

// A quarter of a second buffered at the server: Stop and a restart are heard that soon, and the
// encoder, about a hundred times faster than real time, keeps it full.
constexpr qsizetype bufferBytes = playbackRate / 4 * playbackFrameBytes;

QAudioFormat playbackFormat()
{
    QAudioFormat format;
    format.setSampleRate(playbackRate);
    format.setChannelCount(playbackChannels);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

Player::Player(QObject* parent) : QObject(parent), source_(playbackFrameBytes)
{
    source_.setPaddingAfterEnd(bufferBytes);
    // The end and the failures are looked for a few times a second; the sink's own signals come
    // once when it goes idle, which may be before the encoder's end.
    watch_.setInterval(50);
    QObject::connect(&watch_, &QTimer::timeout, this, [this] { check(); });
    // A tenth of the server's buffer: it never runs dry while the main thread is free enough.
    feed_.setInterval(20);
    QObject::connect(&feed_, &QTimer::timeout, this, [this] { feed(); });
}

Player::~Player()
{
    stop();
}

bool Player::deviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString Player::unavailableReason()
{
    return deviceAvailable() ? QString()
                             : QStringLiteral("No sound output was found: playback needs a sound "
                                              "device or a sound server (PipeWire or PulseAudio).");
}

bool Player::play(const std::string& path, const PlaybackSource& source, const PlaybackRange& range)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    range_ = range;
    stoppedAt_ = range.begin;
    if (!run_.start(path, source, range))
        return false;
    source_.attach(run_.descriptor());
    // One sink for as long as the default output stays the same device.
    if (!sink_ || device != device_) {
        sink_.reset();
        device_ = device;
        sink_ = std::make_unique<QAudioSink>(device, playbackFormat());
        sink_->setBufferSize(bufferBytes);
    }
    out_ = sink_->start();
    if (out_ == nullptr || sink_->state() == QAudio::StoppedState) {
        stop();
        return false;
    }
    playing_ = true;
    feed();
    feed_.start();
    watch_.start();
    return true;
}

void Player::feed()
{
    if (!playing_ || out_ == nullptr)
        return;
    const qsizetype room = sink_->bytesFree() / playbackFrameBytes * playbackFrameBytes;
    if (room <= 0)
        return;
    buffer_.resize(static_cast<std::size_t>(room));
    const qint64 got = source_.read(buffer_.data(), room);
    if (got > 0)
        out_->write(buffer_.data(), got);
}

void Player::stop()
{
    if (playing_)
        stoppedAt_ = position();
    playing_ = false;
    feed_.stop();
    watch_.stop();
    out_ = nullptr;
    if (sink_)
        sink_->stop();
    source_.detach();
    run_.stop();
}

std::int64_t Player::heardFrames() const
{
    if (!sink_)
        return 0;
    const auto frames = static_cast<std::int64_t>(sink_->processedUSecs()) * playbackRate / 1000000;
    // The server's clock runs on through the silence after the end; the result ends before it.
    return std::clamp<std::int64_t>(frames, 0, source_.delivered() / playbackFrameBytes);
}

std::int64_t Player::position() const
{
    return playing_ ? range_.begin + heardFrames() : stoppedAt_;
}

void Player::check()
{
    if (!playing_ || !sink_)
        return;
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        finish(false);
        return;
    }
    if (!source_.ended())
        return;
    const std::int64_t total = source_.delivered() / playbackFrameBytes;
    if (total == 0) {
        finish(false);
        return;
    }
    if (heardFrames() >= total || (source_.atEnd() && sink_->state() == QAudio::IdleState))
        finish(true);
}

void Player::finish(bool played)
{
    stop();
    // A copy: the callback may start the next playback, or set another callback.
    if (const Ended ended = ended_)
        ended(played);
}

} // namespace velmora
