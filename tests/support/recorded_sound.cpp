/*
 * Decodes audio through the encoder into interleaved stereo floats, runs one conversion and
 * decodes what it wrote, and lines a recording up with the expected sound. matchRecording first
 * estimates the shift from where each side first has a sample above 0.05. It then tries every
 * shift within 2400 frames of that estimate over a stretch near the expected onset and keeps the
 * best. At that shift it measures the correlation over all expected frames and counts the expected
 * frames the recording lacks at either end.
 */
#include "tests/support/recorded_sound.h"

#include "batch/getfileinfo.h"
#include "tests/support/convert_one.h"
#include "tests/support/recording_report.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmora::test
{

namespace
{

// The correlation of the expected frames [from, to) with the recorded frames shifted by `shift`,
// over the frames both hold.
double correlationAt(const Stereo& recorded, const Stereo& expected, std::ptrdiff_t shift,
                     std::size_t from, std::size_t to)
{
    // ab / sqrt(aa·bb) is the cosine of the two sample vectors, in [-1, 1], with no mean removed;
    // pairs whose recorded frame lies outside the recording are skipped, not counted as zeros.
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t f = from; f < to && f * 2 < expected.size(); ++f) {
        const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(f) + shift;
        if (r < 0 || static_cast<std::size_t>(r) * 2 >= recorded.size())
            continue;
        for (std::size_t c = 0; c < 2; ++c) {
            const double x = recorded[static_cast<std::size_t>(r) * 2 + c];
            const double y = expected[f * 2 + c];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
    }
    // A silent side over the stretch gives 0 instead of a division by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

Stereo decodedStereo(const std::string& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(VELMORA_FFMPEG),
                  {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-ac", "2",
                   "-c:a", "pcm_f32le", "-f", "f32le", "-"});
    Stereo samples;
    // waitForFinished(-1) waits without limit; a failed decode gives an empty vector, which
    // firstLoudFrame reads as no sound.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return samples;
    const QByteArray bytes = process.readAllStandardOutput();
    // A trailing partial float is dropped by the integer division.
    samples.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

Stereo convertedStereo(const std::string& input, const FieldTexts& texts, const std::string& folder)
{
    OneFile host;
    host.settings = texts;
    host.settings.outputFolder = folder;
    Tffinfo info;
    std::string reason;
    if (!getfileinfo(reason, input, info, host.description)) {
        ADD_FAILURE() << reason;
        return {};
    }
    info.filename = input;
    RecordedProgress progress;
    if (!convertOne(reason, info, host.settings, progress)) {
        ADD_FAILURE() << reason;
        return {};
    }
    // The output is looked for under the input's own file name in the folder, and unlinked once
    // decoded.
    const std::string output = QDir(QString::fromStdString(folder))
                                   .filePath(QFileInfo(QString::fromStdString(input)).fileName())
                                   .toStdString();
    Stereo samples = decodedStereo(output);
    ::unlink(output.c_str());
    return samples;
}

std::size_t firstLoudFrame(const Stereo& samples, float level)
{
    // Scans samples, not frames: i / 2 maps either channel's sample to its frame, e.g. sample 7 is
    // frame 3.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > level)
            return i / 2;
    return samples.size() / 2;
}

Match matchRecording(const Stereo& recorded, const Stereo& expected)
{
    Match m;
    m.soundExpected = firstLoudFrame(expected, 0.05f);
    m.soundRecorded = firstLoudFrame(recorded, 0.05f);
    m.recordedFrames = recorded.size() / 2;
    const std::size_t expectedFrames = expected.size() / 2;
    // No sound on either side leaves correlation 0 and nothing counted missing.
    if (m.soundExpected >= expectedFrames || m.soundRecorded >= m.recordedFrames)
        return m;
    // The recording's frame r holds the expected frame r - shift.
    const auto estimate =
        static_cast<std::ptrdiff_t>(m.soundRecorded) - static_cast<std::ptrdiff_t>(m.soundExpected);
    // The test's notes are one steady tone: a stretch that holds the onset and a join (the fades
    // there) can line up in one way only.
    const std::size_t from = m.soundExpected > 2400 ? m.soundExpected - 2400 : 0;
    // At 48 kHz: an onset at expected frame 10000 gives the stretch [7600, 70000), 50 ms before
    // the onset to 1.25 s after it.
    const std::size_t to = m.soundExpected + 60000;
    std::ptrdiff_t shift = estimate;
    // Below any correlation, so the first shift tried is always taken until a better one comes.
    double best = -2;
    for (std::ptrdiff_t s = estimate - 2400; s <= estimate + 2400; ++s)
        if (const double c = correlationAt(recorded, expected, s, from, to); c > best) {
            best = c;
            shift = s;
        }
    m.correlation = correlationAt(recorded, expected, shift, 0, expectedFrames);
    // Example: shift -300 means recorded frame 0 holds expected frame 300, so expected frames 0 to
    // 299 are missing.
    m.missingAtStart = shift < 0 ? static_cast<std::size_t>(-shift) : 0;
    // Example: 100000 recorded frames at shift 2000 end at expected frame 98000; with 120000
    // expected frames, 22000 are missing. The max with 0 counts every expected frame missing when
    // the recording ends before the sound starts.
    const auto lastRecorded = static_cast<std::ptrdiff_t>(m.recordedFrames) - shift;
    m.missingAtEnd =
        lastRecorded < static_cast<std::ptrdiff_t>(expectedFrames)
            ? expectedFrames - static_cast<std::size_t>(std::max<std::ptrdiff_t>(lastRecorded, 0))
            : 0;
    return m;
}

} // namespace velmora::test
