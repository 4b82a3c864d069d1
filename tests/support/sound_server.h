#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{

// A PulseAudio server of the test's own, whose only sink is a null sink at the playback format
// (48 kHz, stereo, float): what is played to it can be recorded from its monitor, and nothing
// reaches a loudspeaker or the desktop's own server. This process's sound output goes to it from
// start() on, which must come before the first use of Qt Multimedia.
class SoundServer
{
public:
    SoundServer();
    // Ends the server and any recording.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether pulseaudio and parec are installed.
    static bool installed();

    // False, with error() saying why, when the server did not come up within 10 s.
    bool start();
    const std::string& error() const { return error_; }

    // Records the sink's monitor from now until stopRecording(), as interleaved stereo float.
    // The null sink plays in real time only while its monitor is recorded: a test that plays
    // records.
    bool startRecording();
    std::vector<float> stopRecording();

private:
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess server_;
    QProcess recorder_;
    QString socket_;
    std::string error_;
};

// Points this process's sound output at a server that is not there, with no server started in
// its place: the system then has no sound output. Before the first use of Qt Multimedia.
void withoutSoundServer(const QString& directory);

} // namespace velmora::test
