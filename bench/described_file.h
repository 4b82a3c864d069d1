#pragma once

#include "rules/ffinfo.h"
#include "ui/probe_edit1.h"

#include <QLineEdit>

#include <string>

namespace velmora::bench
{

// A file's description as the batch takes it, for the bare commands that the program's runs are
// compared with; taken outside any timing.
inline Tffinfo describedFile(const std::string& path)
{
    Tffinfo info;
    QLineEdit edit;
    std::string reason;
    getfileinfo(reason, path, info, edit);
    info.filename = path;
    return info;
}

} // namespace velmora::bench
