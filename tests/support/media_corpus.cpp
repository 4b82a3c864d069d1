/*
 * Generates the test corpus with the system's ffmpeg and reads files back with its ffprobe.
 * makeCorpus first makes the two cover pictures, then the eight sound files, several of which take
 * a picture as a second input, so the pictures must be finished before those commands start. Both
 * stages go through runAll, which keeps up to `parallel` processes running and waits for the
 * oldest before starting another. Titles come from corpusFiles, so the table and the generated
 * tags stay in step.
 */
#include "tests/support/media_corpus.h"

#include <QJsonDocument>
#include <QProcess>

#include <deque>
#include <memory>

namespace velmora::test
{

namespace
{

// 1 during 0.5–1.5 s and 2–3 s, otherwise 0: multiplied into the tone it makes the silences, and
// in the noise's volume filter it chooses full or quiet level.
const QString sound = QStringLiteral("(between(t,0.5,1.5)+between(t,2,3))");

QString file(const std::string& folder, const std::string& name)
{
    return QString::fromStdString(folder + "/" + name);
}

// A tone in the pattern, as an ffmpeg input.
QStringList tone(int rate, const QString& layout)
{
    // A 440 Hz sine at half amplitude, gated by the pattern, at the given rate and layout for 3.5
    // s, matching corpusSeconds.
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=exprs='%1*0.5*sin(2*PI*440*t)':s=%2:c=%3:d=3.5")
                .arg(sound)
                .arg(rate)
                .arg(layout)};
}

QStringList picture(const QString& codec)
{
    // One 64x48 test frame encoded with the codec; the caller appends the output file.
    return {"-f",        "lavfi", "-i",   "testsrc=size=64x48:rate=1:duration=1",
            "-frames:v", "1",     "-c:v", codec};
}

} // namespace

const std::vector<CorpusFile>& corpusFiles()
{
    // Fields in CorpusFile's order: "cover24.flac" has a cover, is lossless, 24 bits, integer
    // samples, 48000 Hz, 2 channels and no bitrate.
    static const std::vector<CorpusFile> files = {
        {"cover.mp3", true, "Grüße, été — 東京", false, 0, false, 44100, 2, 128},
        {"cover.m4a", true, "Café cover", false, 0, false, 44100, 2, 128},
        {"cover24.flac", true, "FLAC with PNG", true, 24, false, 48000, 2, 0},
        {"hires.wav", false, "High resolution", true, 24, false, 96000, 2, 0},
        {"float.wav", false, "Float samples", true, 32, true, 44100, 2, 0},
        {"surround.flac", false, "Six channels", true, 16, false, 48000, 6, 0},
        {"mono8k.wav", false, "Telephone", true, 16, false, 8000, 1, 0},
        {"noise.mp3", false, "Noise at 192", false, 0, false, 44100, 2, 192},
    };
    return files;
}

bool makeCorpus(const std::string& folder)
{
    const QString program = QStringLiteral(VELMORA_FFMPEG);
    const QStringList common = {"-v", "error", "-nostdin", "-y"};
    // An unknown name gets no -metadata, so its file is made without a title.
    auto title = [](const std::string& name) {
        for (const CorpusFile& f : corpusFiles())
            if (f.name == name)
                return QStringList{"-metadata", QString::fromStdString("title=" + f.title)};
        return QStringList{};
    };
    // A picture first, then the sound files that carry it.
    const QString jpeg = file(folder, "cover.jpg");
    const QString png = file(folder, "cover.png");
    // A failure here returns before any sound file is started.
    if (!runAll({{program, common + picture("mjpeg") + QStringList{jpeg}},
                 {program, common + picture("png") + QStringList{png}}},
                2))
        return false;
    // Takes the tone's audio and the picture's video, copies the picture unchanged and marks it as
    // an attached picture, the form a cover takes.
    const QStringList withCover = {"-map", "0:a",  "-map",           "1:v",
                                   "-c:v", "copy", "-disposition:v", "attached_pic"};
    std::vector<std::pair<QString, QStringList>> commands = {
        {program, common + tone(44100, "stereo") + QStringList{"-i", jpeg} + withCover +
                      title("cover.mp3") + QStringList{"-b:a", "128k", file(folder, "cover.mp3")}},
        {program, common + tone(44100, "stereo") + QStringList{"-i", jpeg} + withCover +
                      title("cover.m4a") + QStringList{"-b:a", "128k", file(folder, "cover.m4a")}},
        {program, common + tone(48000, "stereo") + QStringList{"-i", png} + withCover +
                      title("cover24.flac") +
                      QStringList{"-sample_fmt", "s32", file(folder, "cover24.flac")}},
        {program, common + tone(96000, "stereo") + title("hires.wav") +
                      QStringList{"-c:a", "pcm_s24le", file(folder, "hires.wav")}},
        {program, common + tone(44100, "stereo") + title("float.wav") +
                      QStringList{"-c:a", "pcm_f32le", file(folder, "float.wav")}},
        {program, common + tone(48000, "5.1") + title("surround.flac") +
                      QStringList{"-sample_fmt", "s16", file(folder, "surround.flac")}},
        {program, common + tone(8000, "mono") + title("mono8k.wav") +
                      QStringList{"-c:a", "pcm_s16le", file(folder, "mono8k.wav")}},
        // Noise, its gaps quiet noise below the trim threshold, so every part costs bits.
        {program,
         common +
             QStringList{"-f", "lavfi", "-i", "anoisesrc=a=0.5:c=white:r=44100:d=3.5", "-af",
                         QStringLiteral("volume='if(%1,1,0.006)':eval=frame").arg(sound), "-ac",
                         "2"} +
             title("noise.mp3") + QStringList{"-b:a", "192k", file(folder, "noise.mp3")}},
    };
    // Every command is still waited for when one fails; the result is false if any failed.
    return runAll(commands, 2);
}

QJsonObject describe(const std::string& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(VELMORA_FFPROBE), {"-v", "error", "-show_streams", "-show_format",
                                                    "-of", "json", QString::fromStdString(path)});
    // A failed start, a nonzero status or output that is not a JSON object all give an empty
    // object.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

std::pair<QString, QStringList> ffmpegRun(const QStringList& arguments)
{
    return {QStringLiteral(VELMORA_FFMPEG), QStringList{"-v", "error", "-nostdin"} + arguments};
}

bool runAll(const std::vector<std::pair<QString, QStringList>>& commands, int parallel)
{
    bool ok = true;
    std::deque<std::unique_ptr<QProcess>> running;
    // Waits for the oldest process, which need not be the first to end; ok comes last so the wait
    // still happens after an earlier failure.
    auto finishOne = [&] {
        QProcess& p = *running.front();
        ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
             ok;
        running.pop_front();
    };
    for (const auto& [program, arguments] : commands) {
        // At the limit, the oldest is waited for before another starts, so at most `parallel` run
        // at once.
        if (static_cast<int>(running.size()) >= parallel)
            finishOne();
        auto process = std::make_unique<QProcess>();
        // Null input keeps children off the test's standard input; their errors go to the test's
        // standard error.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A program that cannot start is caught later, when waitForFinished returns false in
        // finishOne.
        process->start(program, arguments);
        running.push_back(std::move(process));
    }
    while (!running.empty())
        finishOne();
    return ok;
}

} // namespace velmora::test
