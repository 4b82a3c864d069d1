#include "batch/output_names.h"

#include "batch/output_files.h"
#include "rules/text.h"

#include <filesystem>
#include <system_error>

namespace velmora
{

std::string outputName(const Tffinfo& ffinfo, const JobSettings& settings)
{
    const std::string_view name = fileNameOf(ffinfo.filename);
    if (settings.outputFormat.empty())
        return std::string(name);
    const std::string& format = settings.outputFormat;
    const std::string extension = asciiLower(format.size() > 2 ? format.substr(2) : "");
    return std::string(name.substr(0, name.rfind('.'))) + "." + extension;
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string outputFolderOf(const std::string& outputfolder, const std::string& subfolder)
{
    std::string folder = outputfolder;
    std::string_view rest = subfolder;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (!name.empty() && name != "." && name != "..")
            folder.append("/").append(name);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return folder;
}

std::string temporaryPathFor(const Tffinfo& ffinfo, const JobSettings& settings)
{
    // The temporary name depends only on the output's folder and format, not on the "NEW_" name
    // that placing decides. It lies in the output's own folder, which may be on another file
    // system than the output folder: a rename cannot cross file systems.
    return temporaryOutputPath(outputFolderOf(settings.outputFolder, ffinfo.outputSubfolder) + "/" +
                               outputName(ffinfo, settings));
}

std::string outputPath(const Tffinfo& ffinfo, const JobSettings& settings, const BatchFiles* files)
{
    std::string path = outputFolderOf(settings.outputFolder, ffinfo.outputSubfolder) + "/" +
                       outputName(ffinfo, settings);
    if (asciiLower(path) == asciiLower(ffinfo.filename) || namesSameFile(path, ffinfo.filename))
        path = withNewPrefix(path);
    // The output must never be the input, whatever links lead there, nor another file of the
    // batch: a later input before its turn, or an earlier file's output.
    while (namesSameFile(path, ffinfo.filename) || (files != nullptr && files->holds(path)))
        path = withNewPrefix(path);
    return path;
}

} // namespace velmora
