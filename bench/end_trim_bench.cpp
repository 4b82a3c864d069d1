// Trims both ends of a long generated recording through the real conversion and prints the peak
// memory of the program and of every encoder run, and the wall time; then the same for the
// reversing filter on a shorter recording, for comparison per hour of audio:
//   bench_end_trim [hours, 10] [hours for the reversing filter, 1]
// The recording is 44.1 kHz stereo MP3 at 64 kb/s: 30 s of silence, a tone, 60 s of silence.
#include "batch/getfileinfo.h"
#include "bench/direct_run.h"
#include "rules/conversion_command.h"
#include "rules/ffinfo.h"
#include "tests/support/singleconvert.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "ui/probe_edit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

using namespace velmora;

const char* ffmpeg = "/usr/bin/ffmpeg";

// Builds one MP3 of the given length from three concatenated parts: 30 s of stereo silence, a 440
// Hz tone, then 60 s of silence. It is encoded at 64 kb/s, and -y overwrites any earlier file.
bool generate(const QString& path, double hours)
{
    // The tone fills whatever the 90 s of silence leave, printed with no decimals. For example, 10
    // hours gives 36000 - 90 = 35910 s.
    const QString tone = QString::number(hours * 3600 - 90, 'f', 0);
    const QString graph =
        QStringLiteral("anullsrc=r=44100:cl=stereo:d=30[a];"
                       "sine=f=440:r=44100:d=%1,aformat=channel_layouts=stereo[b];"
                       "anullsrc=r=44100:cl=stereo:d=60[c];[a][b][c]concat=n=3:v=0:a=1")
            .arg(tone);
    // Succeeds only when ffmpeg exits with status 0.
    return QProcess::execute(
               ffmpeg, {"-v", "error", "-y", "-filter_complex", graph, "-b:a", "64k", path}) == 0;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each log line is written by the measured client as "peak-kB wall-seconds output-path". The loop
// stops at the first line that fails to parse. getline keeps the leading space before the path,
// which is why the format has no space after its comma.
void printRuns(const std::string& log)
{
    std::istringstream lines(slurp(log));
    long kb = 0;
    double wall = 0;
    std::string what;
    while (lines >> kb >> wall && std::getline(lines, what))
        std::printf("    encoder run: peak %7.1f MB, wall %7.2f s,%s\n", kb / 1024.0, wall,
                    what.c_str());
}

// VmHWM is the process's peak resident size in kB since it started. The number starts after the 6
// characters of "VmHWM:", and atol skips the padding. The result is -1 when the line is absent.
long selfPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // An argument that is not a number reads as 0 hours.
    const double hours = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double compareHours = argc > 2 ? std::atof(argv[2]) : 1.0;

    QTemporaryDir dir;
    const QString windows = dir.filePath("windows");
    // The measured client is linked at the same path that the reversing command below is given as
    // its encoder, and WINDIR points at the directory that holds it.
    QDir().mkpath(windows + "/servicemirk927");
    QFile::link(QStringLiteral(VELMORA_MEASURED_CLIENT), windows + "/servicemirk927/client.exe");
    const std::string log = dir.filePath("runs.log").toStdString();
    qputenv("WINDIR", windows.toLocal8Bit());
    qputenv("VELMORA_BENCH_ENCODER", ffmpeg);
    // The measured client reads these two variables: which encoder to run for real, and which file
    // to append its figures to.
    qputenv("VELMORA_BENCH_LOG", QByteArray::fromStdString(log));

    const QString longInput = dir.filePath("long.mp3"), shortInput = dir.filePath("short.mp3");
    QDir().mkpath(dir.filePath("out"));
    std::printf("generating %.1f h and %.1f h of 44.1 kHz stereo MP3 at 64 kb/s...\n", hours,
                compareHours);
    // Flushes so the message appears before generation, which can take long for many hours of
    // audio.
    std::fflush(stdout);
    if (!generate(longInput, hours) || !generate(shortInput, compareHours)) {
        std::fprintf(stderr, "could not generate the inputs\n");
        return 1;
    }

    test::TestHost host;
    // Trims both ends. The output lands in out/ under the input's name, so long.mp3 becomes
    // out/long.mp3.
    host.settings.mode = Mode::trimBoth;
    host.settings.outputFolder = dir.filePath("out").toStdString();
    Tprogress progress;

    // The output's length as the probe reads it.
    auto lengthOf = [&](const QString& path) {
        Tffinfo info;
        std::string reason;
        getfileinfo(reason, path.toStdString(), info, host.edit);
        return info.duration.text;
    };

    // Probe and conversion as the batch does them; wall time of the conversion alone.
    auto convert = [&](const QString& input, double& wall) {
        Tffinfo info;
        std::string reason;
        if (!getfileinfo(reason, input.toStdString(), info, host.edit)) {
            std::fprintf(stderr, "probe failed: %s\n", reason.c_str());
            return false;
        }
        info.filename = input.toStdString();
        // The measured client appends to the log, so it is removed first and printRuns then shows
        // only this conversion's encoder passes.
        QFile::remove(log.c_str());
        bool ok = false;
        const auto figures =
            bench::measure([&] { ok = singleconvert(reason, info, host, progress); });
        wall = figures.wall;
        std::printf("    the program's own CPU: %.1f s\n", figures.self);
        if (!ok)
            std::fprintf(stderr, "conversion failed: %s\n", reason.c_str());
        return ok;
    };

    double longWall = 0, shortWall = 0;
    if (!convert(longInput, longWall))
        return 1;
    std::printf("new end trim, %.1f h, both ends: wall %.1f s (%.1f s per hour)\n", hours, longWall,
                longWall / hours);
    printRuns(log);
    // The peak covers the whole process since it started, so it is printed only after the long
    // run, which dominates it.
    std::printf("    the program: peak %.1f MB\n", selfPeakKb() / 1024.0);
    std::printf("    input %s, output %s\n", lengthOf(longInput).c_str(),
                lengthOf(dir.filePath("out/long.mp3")).c_str());

    if (!convert(shortInput, shortWall))
        return 1;
    std::printf("new end trim, %.1f h, both ends: wall %.1f s (%.1f s per hour)\n", compareHours,
                shortWall, shortWall / compareHours);
    printRuns(log);

    // The reversing filter, as the command was built before, run directly.
    Tffinfo info;
    std::string reason;
    getfileinfo(reason, shortInput.toStdString(), info, host.edit);
    info.filename = shortInput.toStdString();
    // The command is built from the same probe result and settings, but written to out/old.mp3. It
    // is then run as a bare child with runDirect, not through the program.
    const Command old = conversionCommand(info, settingsOf(host.settings),
                                          windows.toStdString() + "/servicemirk927/client.exe",
                                          dir.filePath("out/old.mp3").toStdString());
    // Cleared again, so that the following printRuns lists only the passes of this direct command.
    QFile::remove(log.c_str());
    const auto figures = bench::measure([&] { bench::runDirect(old.args); });
    std::printf("reversing filter, %.1f h, both ends: wall %.1f s (%.1f s per hour)\n",
                compareHours, figures.wall, figures.wall / compareHours);
    printRuns(log);
    std::printf("    output %s, the new end trim's %s\n",
                lengthOf(dir.filePath("out/old.mp3")).c_str(),
                lengthOf(dir.filePath("out/short.mp3")).c_str());
    // Compares seconds per hour of audio. For example, 300 s for 10 h is 30 s/h; 25 s for 1 h is
    // 25 s/h; the ratio is 1.20.
    std::printf("wall per hour, new against reversing: %.2f (target at most 1.5)\n",
                (longWall / hours) / (figures.wall / compareHours));
    return 0;
}
