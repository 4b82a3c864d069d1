/*
 * Drives the ffmpeg and ffprobe programs named at build time to write test audio and read it back.
 * makeAudio, makePattern and makeQuietEnds build lavfi sources and pass them through ffmpeg.
 * decodedSeconds measures length by counting decoded bytes, while decodedSamples probes the
 * stream's codec, rate and duration first, decodes to float, then cuts AAC padding back to the
 * declared length.
 */
#include "tests/support/audio_files.h"

#include <QMap>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velmora::test
{

namespace
{

// Only used to measure length: each decoded second is 2 × 8000 = 16000 bytes.
constexpr int decodeRate = 8000;

QString ffmpegProgram()
{
    return QStringLiteral(VELMORA_FFMPEG);
}

} // namespace

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    // An empty stdin and -nostdin keep ffmpeg from reading or waiting on the test's input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffmpegProgram(), QStringList{"-v", "error", "-nostdin"} + arguments);
    // Waits without a time limit; a failed start, a crash or a nonzero exit all give false.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool makeAudio(const std::string& path, const QString& lavfiSource, double seconds)
{
    return ffmpeg({"-y", "-f", "lavfi", "-i", lavfiSource, "-t", QString::number(seconds),
                   QString::fromStdString(path)});
}

bool makePattern(const std::string& path)
{
    // Each between() is 1 inside its interval and 0 outside, so the 0.5 tone sounds only in 1–3 s
    // and 4.5–6.5 s.
    const QString tone = QStringLiteral("(between(t,1,3)+between(t,4.5,6.5))*0.5*sin(2*PI*440*t)");
    return ffmpeg({"-y", "-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=exprs='%1':s=44100:c=stereo:d=7.5").arg(tone),
                   QString::fromStdString(path)});
}

bool makeQuietEnds(const std::string& path)
{
    // aevalsrc has no d here; the 4 s length comes from makeAudio's -t.
    return makeAudio(
        path,
        QStringLiteral("aevalsrc=exprs='if(between(t,1,3),0.5,0.0222)*sin(2*PI*440*t)':s=44100"),
        4);
}

double decodedSeconds(const std::string& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Separate channels keep ffmpeg's error lines out of the PCM bytes counted below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(ffmpegProgram(),
                  {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-f", "s16le",
                   "-ac", "1", "-ar", QString::number(decodeRate), "-"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    // Two bytes per mono sample: 16000 bytes / 2 / 8000 = 1.0 s.
    return static_cast<double>(process.readAllStandardOutput().size()) / 2 / decodeRate;
}

Samples decodedSamples(const std::string& path)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    // Only the first audio stream, printed one key=value per line without section wrappers.
    probe.start(QStringLiteral(VELMORA_FFPROBE),
                {"-v", "error", "-select_streams", "a:0", "-show_entries",
                 "stream=codec_name,sample_rate,duration", "-of", "default=nw=1",
                 QString::fromStdString(path)});
    Samples samples;
    if (!probe.waitForFinished(-1) || probe.exitCode() != 0)
        return samples;
    QMap<QString, QString> fields;
    // Split at the first '='; an empty trailing line adds only an empty key.
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n'))
        fields.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    const int rate = fields.value(QStringLiteral("sample_rate")).toInt();
    bool declared = false;
    // A duration that is not a number leaves declared false, and then no trim happens below.
    const double duration = fields.value(QStringLiteral("duration")).toDouble(&declared);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // No -ar, so samples keep the stream's own rate; -ac 1 mixes the channels down.
    process.start(ffmpegProgram(), {"-v", "error", "-nostdin", "-i", QString::fromStdString(path),
                                    "-f", "f32le", "-ac", "1", "-"});
    if (rate <= 0 || !process.waitForFinished(-1) || process.exitCode() != 0)
        return samples;
    const QByteArray bytes = process.readAllStandardOutput();
    // Integer division drops a trailing partial float.
    samples.values.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.values.data(), bytes.data(), samples.values.size() * sizeof(float));
    // An MP4 declares its length in an edit list that ends the last AAC frame early; this
    // ffmpeg's decoder plays the whole frame, up to 23 ms of padding that players leave out.
    const auto length = static_cast<std::size_t>(std::llround(duration * rate));
    // Only ever shortens: 2.0 s at 48000 Hz keeps 96000 samples, and a shorter decode is left as
    // is.
    if (fields.value(QStringLiteral("codec_name")) == QLatin1String("aac") && declared &&
        length < samples.values.size())
        samples.values.resize(length);
    samples.rate = rate;
    return samples;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace velmora::test
