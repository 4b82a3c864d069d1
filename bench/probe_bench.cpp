// Probes files whose descriptions are 64 KB, 256 KB and 1 MB long (a lyrics tag of that size in
// a 2-second FLAC) with the real encoder, and prints the probe's time beside the time that the
// encoder alone takes to describe the same file: bench_probe [runs].
#include "batch/getfileinfo.h"
#include "encoder/clientpath.h"
#include "rules/ffinfo.h"
#include "ui/probe_edit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{

// A metadata file whose lyrics tag holds about `bytes` of text in lines of 64 characters.
void writeMetadata(const QString& path, int bytes)
{
    std::ofstream out(path.toStdString());
    out << ";FFMETADATA1\ntitle=Long lyrics\nlyrics=";
    const std::string line = "La la la, the words of a song that goes on and on and on again";
    for (int written = 0; written < bytes; written += static_cast<int>(line.size()) + 1)
        out << line << "\\\n";
    out << "end\n";
}

double seconds(QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    std::printf("%-10s %12s %14s %14s\n", "tag", "description", "probe (s)", "encoder (s)");
    for (const int kb : {64, 256, 1024}) {
        const QString meta = dir.filePath(QStringLiteral("meta%1.txt").arg(kb));
        const QString flac = dir.filePath(QStringLiteral("lyrics%1.flac").arg(kb));
        writeMetadata(meta, kb * 1024);
        if (QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=2", "-i", meta, "-map_metadata", "1",
                               flac}) != 0) {
            std::fprintf(stderr, "could not generate %s\n", qPrintable(flac));
            return 1;
        }

        QLineEdit edit1;
        double probeBest = 1e9, encoderBest = 1e9;
        qsizetype described = 0;
        for (int run = 0; run < runs; ++run) {
            velmora::Tffinfo info;
            std::string reason;
            QElapsedTimer timer;
            timer.start();
            if (!velmora::getfileinfo(reason, flac.toStdString(), info, edit1)) {
                std::fprintf(stderr, "probe failed: %s\n", reason.c_str());
                return 1;
            }
            probeBest = std::min(probeBest, seconds(timer));
            described = edit1.text().toUtf8().size();

            QProcess encoder;
            encoder.setProcessChannelMode(QProcess::MergedChannels);
            timer.restart();
            encoder.start(QString::fromStdString(velmora::clientpath()), {"-i", flac});
            encoder.waitForFinished(-1);
            encoder.readAll();
            encoderBest = std::min(encoderBest, seconds(timer));
        }
        std::printf("%-10s %9lld KB %14.3f %14.3f\n", qPrintable(QStringLiteral("%1 KB").arg(kb)),
                    static_cast<long long>(described / 1024), probeBest, encoderBest);
    }
    return 0;
}
