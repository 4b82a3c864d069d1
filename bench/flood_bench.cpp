// An encoder that prints as fast as it can (`yes` on its error stream) through the probe and then
// the conversion, each for a while and then Cancel: the program's memory above its idle size, and
// how much output it took.
// bench_flood [seconds]
#include "batch/getfileinfo.h"
#include "encoder/runclient.h"
#include "rules/ffinfo.h"
#include "tests/support/singleconvert.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "ui/probe_edit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// A figure of /proc/self/status in kB, such as VmRSS or VmHWM.
long statusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir windows;
    QDir().mkpath(windows.filePath("servicemirk927"));
    const QString client = windows.filePath("servicemirk927/client.exe");
    {
        QFile script(client);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec yes >&2\n");
    }
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("WINDIR", windows.path().toLocal8Bit());

    velmora::test::TestHost host;
    host.settings.outputFolder = windows.path().toStdString();
    velmora::Tprogress progress;
    const long idle = statusKb("VmRSS");
    QElapsedTimer clock;
    std::string reason;

    // A batch meets the flood in its probe first, which collects the description.
    QTimer::singleShot(seconds * 1000, [&host] { host.stop = true; });
    clock.start();
    velmora::Tffinfo info;
    velmora::getfileinfo(reason, "in.wav", info, host.edit, [&host] { return host.stop; });
    const long afterProbe = statusKb("VmHWM");
    std::printf("probe: a flood of `yes` on the encoder's error stream for %.1f s, then Cancel\n",
                clock.elapsed() / 1000.0);
    std::printf("  program memory: idle %.1f MB, peak %.1f MB, growth %.1f MB (target at most "
                "64 MB)\n",
                idle / 1024.0, afterProbe / 1024.0, (afterProbe - idle) / 1024.0);

    host.stop = false;
    host.edit.setText(QString());
    QTimer::singleShot(seconds * 1000, [&host] { host.stop = true; });
    clock.restart();
    velmora::singleconvert(reason, velmora::Tffinfo{"in.wav", "00:00:10.00", "", ""}, host,
                           progress);
    const long peak = statusKb("VmHWM");
    std::printf("conversion: the same for %.1f s, then Cancel\n", clock.elapsed() / 1000.0);
    std::printf("  program memory: peak %.1f MB, growth %.1f MB over idle\n", peak / 1024.0,
                (peak - idle) / 1024.0);

    // The same flood through the captured run alone, counting what it took from the pipe.
    long long bytes = 0;
    velmora::RunHooks hooks;
    bool stop = false;
    hooks.stop = [&stop](bool&) { return stop; };
    hooks.chunk = [&bytes](const std::string& chunk, velmora::RunState&) { bytes += chunk.size(); };
    QTimer::singleShot(2000, [&stop] { stop = true; });
    std::string code;
    clock.restart();
    velmora::runclient(velmora::Command{{client.toStdString()}, client.toStdString()}, hooks,
                       velmora::RunCodes{"1", "2", "3", "4"}, code);
    std::printf("taken from the pipe: %.1f MB/s in chunks of at most %d bytes\n",
                bytes / 1048576.0 / (clock.elapsed() / 1000.0), velmora::chunkSize);
    return 0;
}
