#include "encoder/clientpath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velmora
{

namespace
{

std::string& fixedDirectory()
{
    static std::string directory = VELMORA_WINDOWS_DIR;
    return directory;
}

// The directory fixed at build time. An installed program carries it relative to the directory of
// its own executable, so that the installation works under whatever prefix it was put (a
// package's staging area, a user's home, a test's temporary prefix).
std::string builtInWindowsDirectory()
{
    const std::filesystem::path fixed = fixedDirectory();
    if (fixed.is_absolute())
        return fixedDirectory();
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fixedDirectory();
    return (self.parent_path() / fixed).lexically_normal().string();
}

} // namespace

void setBuiltInWindowsDirectory(const std::string& directory)
{
    fixedDirectory() = directory;
}

std::string windowsDirectory()
{
    const char* env = std::getenv("WINDIR");
    if (env != nullptr && *env != '\0')
        return env;
    return builtInWindowsDirectory();
}

std::string clientpath()
{
    return windowsDirectory() + "/servicemirk927/client.exe";
}

} // namespace velmora
