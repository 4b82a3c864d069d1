/*
 * Starts a PulseAudio server in a temporary folder of its own, records its null sink's monitor
 * with parec into a file, and returns that recording as floats. start() must succeed before
 * startRecording() or stopRecording(), which use dir_ and the environment built from the socket
 * path. start() also points this process's PULSE_SERVER at that socket. The destructor kills the
 * recorder and terminates the server, killing it after 5 s. withoutSoundServer instead points the
 * process at a socket that does not exist, with autospawn off.
 */
#include "tests/support/sound_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstring>

namespace velmora::test
{

namespace
{

// Also the prefix of the recorded source, "velmora_test.monitor".
QString sinkName()
{
    return QStringLiteral("velmora_test");
}

QString recordingPath(const QTemporaryDir& dir)
{
    return dir.filePath("monitor.raw");
}

} // namespace

SoundServer::SoundServer() = default;

SoundServer::~SoundServer()
{
    // Killed, not terminated: its file is not read after this.
    if (recorder_.state() != QProcess::NotRunning) {
        recorder_.kill();
        recorder_.waitForFinished(-1);
    }
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // Terminate first so the server can exit by itself; kill after 5 s.
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(-1);
        }
    }
}

bool SoundServer::installed()
{
    return !QStandardPaths::findExecutable("pulseaudio").isEmpty() &&
           !QStandardPaths::findExecutable("parec").isEmpty() &&
           !QStandardPaths::findExecutable("pactl").isEmpty();
}

QProcessEnvironment SoundServer::environment() const
{
    // A home and runtime folder of its own: nothing of the desktop's server is read or written.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every path comes from dir_ and socket_, so this needs start() to have made them.
    env.insert("HOME", dir_->path());
    env.insert("XDG_RUNTIME_DIR", dir_->filePath("run"));
    env.insert("XDG_CONFIG_HOME", dir_->filePath("config"));
    env.insert("PULSE_SERVER", "unix:" + socket_);
    // Dropped so that a client configuration set for this process, such as withoutSoundServer's,
    // does not reach the test server's clients.
    env.remove("PULSE_CLIENTCONFIG");
    return env;
}

bool SoundServer::start()
{
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    QDir(dir_->path()).mkpath("run");
    // Runtime folder readable, writable and searchable by the owner only.
    QFile::setPermissions(dir_->filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(dir_->path()).mkpath("config");
    socket_ = dir_->filePath("native");

    QProcessEnvironment serverEnvironment = environment();
    // The server serves the socket rather than connecting to one.
    serverEnvironment.remove("PULSE_SERVER");
    server_.setProcessEnvironment(serverEnvironment);
    server_.setStandardInputFile(QProcess::nullDevice());
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.setStandardOutputFile(dir_->filePath("server.log"));
    // No configuration script: only the two modules, and nothing that suspends the sink.
    server_.start("pulseaudio",
                  {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                   "--disable-shm=yes", "--log-target=stderr",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                   QStringLiteral("--load=module-null-sink sink_name=%1 format=float32le "
                                  "rate=48000 channels=2")
                       .arg(sinkName())});
    // Only shows that the process was launched, not that it takes clients; the loop below checks
    // that.
    if (!server_.waitForStarted(5000)) {
        error_ = "pulseaudio did not start";
        return false;
    }
    // Up to 100 tries 100 ms apart, about 10 s plus pactl's time: ready once the socket exists and
    // pactl info through it succeeds. An exited server ends the loop at once.
    for (int i = 0; i < 100; ++i) {
        if (QFileInfo::exists(socket_)) {
            QProcess info;
            info.setProcessEnvironment(environment());
            info.start("pactl", {"info"});
            if (info.waitForFinished(5000) && info.exitCode() == 0) {
                // Set only on success, so later clients of this process, Qt Multimedia included,
                // use this server.
                qputenv("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit());
                return true;
            }
        }
        if (server_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    QFile log(dir_->filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    // The log's last 2000 bytes say why.
    error_ = "pulseaudio did not come up: " + log.readAll().right(2000).toStdString();
    return false;
}

bool SoundServer::startRecording()
{
    recorder_.setProcessEnvironment(environment());
    recorder_.setStandardInputFile(QProcess::nullDevice());
    recorder_.setStandardOutputFile(QProcess::nullDevice());
    recorder_.setStandardErrorFile(dir_->filePath("recorder.log"));
    // To a file, so that the recording never waits for this process to read it.
    recorder_.start("parec",
                    {"-d", sinkName() + ".monitor", "--raw", "--format=float32le", "--rate=48000",
                     "--channels=2", "--latency-msec=20", recordingPath(*dir_)});
    if (!recorder_.waitForStarted(5000))
        return false;
    // Recording once the file grows: the null sink's monitor gives silence all the time, and
    // what is played before the recorder is connected would be lost.
    for (int i = 0; i < 500; ++i) {
        // Up to 500 checks 10 ms apart, about 5 s. The monitor yields silence all the time, so a
        // growing file shows the recorder is connected.
        if (QFileInfo(recordingPath(*dir_)).size() > 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

std::vector<float> SoundServer::stopRecording()
{
    // Terminate lets parec end by itself and close the file; kill after 5 s.
    recorder_.terminate();
    if (!recorder_.waitForFinished(5000)) {
        recorder_.kill();
        recorder_.waitForFinished(-1);
    }
    QFile file(recordingPath(*dir_));
    std::vector<float> samples;
    if (!file.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray bytes = file.readAll();
    // Raw float32le, interleaved, as parec was asked for; a trailing partial float is dropped.
    samples.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

void withoutSoundServer(const QString& directory)
{
    // Nor may the client library start a server of its own.
    const QString config = QDir(directory).filePath("client.conf");
    QFile file(config);
    // A file that cannot be written still leaves both variables set.
    if (file.open(QIODevice::WriteOnly))
        file.write("autospawn = no\n");
    qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());
    // A socket named "none" in the directory, which nothing here creates.
    qputenv("PULSE_SERVER", ("unix:" + QDir(directory).filePath("none")).toLocal8Bit());
}

} // namespace velmora::test
