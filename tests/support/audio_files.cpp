#include "tests/support/audio_files.h"

#include <QProcess>

#include <fstream>
#include <iterator>

namespace velmora::test
{

namespace
{

constexpr int decodeRate = 8000;

QString ffmpegProgram()
{
    return QStringLiteral(VELMORA_FFMPEG);
}

} // namespace

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffmpegProgram(), QStringList{"-v", "error", "-nostdin"} + arguments);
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
    const QString tone = QStringLiteral("(between(t,1,3)+between(t,4.5,6.5))*0.5*sin(2*PI*440*t)");
    return ffmpeg({"-y", "-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=exprs='%1':s=44100:c=stereo:d=7.5").arg(tone),
                   QString::fromStdString(path)});
}

double decodedSeconds(const std::string& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(ffmpegProgram(),
                  {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-f", "s16le",
                   "-ac", "1", "-ar", QString::number(decodeRate), "-"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return static_cast<double>(process.readAllStandardOutput().size()) / 2 / decodeRate;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace velmora::test
