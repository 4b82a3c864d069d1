#include "cli/input_list.h"

#include "inputs/file_list_logic.h"
#include "inputs/folder_tree.h"
#include "rules/product.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace velmora
{

namespace
{

// Errors named one a line, at most this many, so that a folder of unreadable files stays legible.
constexpr std::size_t errorsShown = 20;

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

// ".wav, .mp3, ... or .au": the extensions the window takes.
std::string acceptedExtensions()
{
    const std::vector<std::string> items = splitExtList(product::AudioExtList);
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? " or " : ", ";
        for (const char c : items[i].substr(1)) // without "*"
            text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

std::string errorText(const std::vector<std::string>& errors)
{
    std::string text;
    for (std::size_t i = 0; i < errors.size() && i < errorsShown; ++i)
        text += "velmora-cli: " + errors[i] + "\n";
    if (errors.size() > errorsShown)
        text += "velmora-cli: ... and " + std::to_string(errors.size() - errorsShown) + " more\n";
    return text;
}

} // namespace

std::string absolutePath(std::string_view path, std::string_view workingFolder)
{
    // An empty argument names nothing, not the working folder.
    if (path.empty())
        return {};
    const std::string_view whole = path.starts_with('/') ? std::string_view() : workingFolder;
    std::string result = "/";
    const auto addPieces = [&result](std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('/'), text.size());
            const std::string_view piece = text.substr(0, end);
            if (!piece.empty() && piece != ".") {
                if (result.back() != '/')
                    result += '/';
                result += piece;
            }
            text.remove_prefix(std::min(end + 1, text.size()));
        }
    };
    addPieces(whole);
    addPieces(path);
    // A final "/" says that the path must be a folder; it stays.
    if (path.ends_with('/') && result.back() != '/')
        result += '/';
    return result;
}

std::string absolutePath(std::string_view path)
{
    if (path.empty() || path.starts_with('/'))
        return absolutePath(path, "/");
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(path) : absolutePath(path, here.native());
}

InputList expandInputs(const std::vector<std::string>& arguments, bool recursive,
                       const std::atomic<bool>* cancel)
{
    InputList list;
    std::vector<std::string> errors;
    std::vector<std::string> unreadable;
    std::vector<std::string> unopened;
    const std::atomic<bool> never{false};

    // As the window's list does, every file taken is opened to read its size; one that cannot be
    // opened would fail in the batch.
    const auto take = [&](const std::string& path, const std::string& subfolder) {
        const FileSize size = readFileSize(path);
        if (size.ok)
            list.items.push_back({path, subfolder});
        else
            errors.push_back(cannotOpenText(path, size.reason));
    };

    for (const std::string& argument : arguments) {
        const std::string path = absolutePath(argument);
        struct stat info {
        };
        if (::stat(path.c_str(), &info) != 0) {
            errors.push_back(cannotOpenText(path, systemReason(errno)));
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (extensionAccepted(path))
                take(path, {});
            else
                errors.push_back("\"" + path +
                                 "\" is not an audio file that Velmora takes: its "
                                 "name must end in " +
                                 acceptedExtensions());
            continue;
        }

        const std::string folder = folderToScan(path, true);
        FolderEntries entries = folderEntries(folder);
        if (entries.error != 0) {
            errors.push_back("Cannot read folder \"" + folder + "\". " +
                             systemReason(entries.error));
            continue;
        }
        if (!recursive) {
            for (const std::string& file : entries.files)
                take(file, {});
            continue;
        }
        TreeScan scan = scanFolderTree(folder, cancel != nullptr ? *cancel : never);
        // A file of the tree that cannot be opened is listed all the same: it is that file's
        // failure in the batch, not the whole run's.
        for (const TreeFile& file : scan.files) {
            const FileSize size = readFileSize(file.path);
            if (!size.ok)
                unopened.push_back(cannotOpenText(file.path, size.reason));
            list.items.push_back({file.path, file.subfolder});
        }
        unreadable.insert(unreadable.end(), scan.unreadable.begin(), scan.unreadable.end());
        if (scan.cancelled) {
            list.cancelled = true;
            break;
        }
    }
    list.error = errorText(errors);
    if (!unreadable.empty())
        list.warning = unreadableFoldersText(unreadable) + "\n";
    for (const std::string& text : unopened)
        list.warning += text + "\n";
    list.skipped = static_cast<int>(unreadable.size());
    return list;
}

} // namespace velmora
