#include "encoder/clientpath.h"

#include <cstdlib>

namespace velmora {

std::string windowsDirectory()
{
    const char* env = std::getenv("WINDIR");
    if (env != nullptr && *env != '\0')
        return env;
    return VELMORA_WINDOWS_DIR;
}

std::string clientpath()
{
    return windowsDirectory() + "/servicemirk927/client.exe";
}

} // namespace velmora
