#include "batch/output_names.h"

#include "batch/output_files.h"
#include "rules/text.h"

#include <filesystem>
#include <system_error>

namespace velmora
{

namespace
{

std::string outputName(const std::string& input, const std::string& format)
{
    const std::string_view name = fileNameOf(input);
    if (format.empty())
        return std::string(name);
    const std::string extension = asciiLower(format.size() > 2 ? format.substr(2) : "");
    return std::string(name.substr(0, name.rfind('.'))) + "." + extension;
}

} // namespace

OutputPlace outputPlaceOf(const std::string& input, const std::string& subfolder,
                          const JobSettings& settings)
{
    return {input, settings.outputFolder, outputFolderOf(settings.outputFolder, subfolder),
            outputName(input, settings.outputFormat)};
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

int makeOutputFolder(const OutputPlace& place, std::string& failed)
{
    return makeFoldersBelow(place.base, place.folder, failed);
}

std::string temporaryPathFor(const OutputPlace& place)
{
    // The temporary name depends only on the output's folder and format, not on the "NEW_" name
    // that placing decides. It lies in the output's own folder, which may be on another file
    // system than the output folder: a rename cannot cross file systems.
    return temporaryOutputPath(place.folder + "/" + place.name);
}

std::string outputPath(const OutputPlace& place, const BatchFiles* files)
{
    std::string path = place.folder + "/" + place.name;
    if (asciiLower(path) == asciiLower(place.input) || namesSameFile(path, place.input))
        path = withNewPrefix(path);
    // The output must never be the input, whatever links lead there, nor another file of the
    // batch: a later input before its turn, or an earlier file's output.
    while (namesSameFile(path, place.input) || (files != nullptr && files->holds(path)))
        path = withNewPrefix(path);
    return path;
}

bool placeConverted(std::string& reason, const std::string& temporaryPath, const OutputPlace& place,
                    BatchFiles* files, std::string* detail, Placement* placed)
{
    const std::string output = outputPath(place, files);
    const Placement placement = placeOutput(temporaryPath, output, files ? *files : BatchFiles{});
    if (placement.path.empty()) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = placementFailure(placement, output);
        return false;
    }
    if (files != nullptr)
        files->addOutput(placement.path);
    if (placed != nullptr)
        *placed = placement;
    return true;
}

} // namespace velmora
