// Runs a long real conversion (10 minutes of generated audio) through runclient and the same
// ffmpeg command started directly, and prints wall time and CPU time for both: the program's own
// CPU while it waits must stay a small fraction of the encoder's.
#include "bench/direct_run.h"
#include "encoder/runclient.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using velmora::bench::Figures;
using velmora::bench::measure;
using velmora::bench::runDirect;

namespace
{

// Takes a copy and sorts it, then returns the element at size/2. That is the upper of the two
// middle values for an even count, e.g. 4 values give index 2. The vector is never empty here,
// because rounds is at least 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Clamped to at least one round, so each median has a value to return.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string ffmpeg = "/usr/bin/ffmpeg";

    QTemporaryDir dir;
    const std::string input = dir.path().toStdString() + "/ten-minutes.wav";
    const std::string output = dir.path().toStdString() + "/out.mp3";
    // Tone with a 3-second pause every 10 seconds, so the trim has work to do.
    if (QProcess::execute(QString::fromStdString(ffmpeg),
                          {"-v", "error", "-f", "lavfi", "-i",
                           "aevalsrc=exprs='if(lt(mod(t,10),7),0.5*sin(2*PI*440*t),0)':c=stereo:"
                           "s=44100:d=600",
                           "-y", QString::fromStdString(input)}) != 0) {
        std::fprintf(stderr, "could not generate the input\n");
        return 1;
    }

    // args[0] is the full encoder path, because runDirect passes it to posix_spawn, which does not
    // search PATH. The silenceremove filter with stop_periods=-1 removes each pause it detects.
    const std::vector<std::string> args{
        ffmpeg,
        "-i",
        input,
        "-y",
        "-af",
        "silenceremove=stop_periods=-1:stop_duration=0.01:stop_threshold=0.01:stop_silence=0.00:"
        "detection=peak",
        "-q:a",
        "0",
        "-map_metadata",
        "0:g",
        output};

    std::vector<double> viaWall, viaSelf, viaEncoder, directWall, directEncoder;
    for (int i = 0; i < rounds; ++i) {
        std::size_t progressLines = 0;
        // The children figure includes the encoder's CPU, because it is reaped during the measured
        // work.
        const Figures via = measure([&] {
            velmora::RunHooks hooks;
            // A chunk that contains both "size=" and "time=" is counted as encoder progress, and
            // state.result is set on each one.
            hooks.chunk = [&](const std::string& chunk, velmora::RunState& state) {
                if (chunk.find("size=") != std::string::npos &&
                    chunk.find("time=") != std::string::npos) {
                    ++progressLines;
                    state.result = true;
                }
            };
            std::string code;
            if (!velmora::runclient(velmora::Command{args, ""}, hooks, {"1", "2", "3", "4"}, code))
                std::fprintf(stderr, "conversion through runclient failed: %s\n", code.c_str());
        });
        // Runs the same arguments directly right after, overwriting the same output thanks to -y.
        // Both runs therefore face the same input and disk.
        const Figures direct = measure([&] { runDirect(args); });
        viaWall.push_back(via.wall);
        viaSelf.push_back(via.self);
        viaEncoder.push_back(via.children);
        directWall.push_back(direct.wall);
        directEncoder.push_back(direct.children);
        std::printf("round %d: runclient wall %.2f s (own CPU %.3f s, encoder CPU %.2f s, %zu "
                    "progress chunks); direct wall %.2f s (encoder CPU %.2f s)\n",
                    i + 1, via.wall, via.self, via.children, progressLines, direct.wall,
                    direct.children);
    }
    // The program's CPU as a share of the encoder's. For example, 0.4 s against 40 s gives 1%.
    const double ownShare = 100.0 * median(viaSelf) / median(viaEncoder);
    // Wall through runclient over direct wall. For example, 31.5 s against 30 s gives 1.05, the
    // stated limit.
    const double wallRatio = median(viaWall) / median(directWall);
    std::printf("median over %d rounds: wall %.2f s through runclient vs %.2f s direct (ratio "
                "%.3f, target <= 1.05); own CPU %.3f s vs encoder CPU %.2f s (%.2f%%, target "
                "<= 2%%)\n",
                rounds, median(viaWall), median(directWall), wallRatio, median(viaSelf),
                median(viaEncoder), ownShare);
    return 0;
}
