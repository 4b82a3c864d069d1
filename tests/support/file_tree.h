#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::test
{

// A tree of small files under a temporary folder.
struct Tree {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";

    // A file of one byte at `relative`, with the folders it needs.
    std::string file(const std::string& relative) const
    {
        const std::filesystem::path path = root + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path.string()) << "x";
        return path.string();
    }
    // A folder at `relative`, ending with "/".
    std::string folder(const std::string& relative) const
    {
        std::filesystem::create_directories(root + relative);
        return root + relative + "/";
    }
};

} // namespace velmora::test
