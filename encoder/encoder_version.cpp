/*
 * Keeps the encoder's version in one mutex-guarded string; every read returns a copy.
 */
#include "encoder/encoder_version.h"

#include <mutex>

namespace velmora
{

namespace
{

std::mutex mutex;
std::string version;

} // namespace

std::string encoderVersion()
{
    const std::lock_guard lock(mutex);
    return version;
}

void setEncoderVersion(std::string text)
{
    const std::lock_guard lock(mutex);
    version = std::move(text);
}

} // namespace velmora
