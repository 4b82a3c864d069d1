#pragma once

#include "analysis/known_levels.h"
#include "rules/field_texts.h"

#include <optional>
#include <string>

class QLineEdit;

namespace velmora
{

// What the batch needs of the main window: its file list, its settings, the probe's text field
// edit1, the stop request and the completion timer. The main window implements it.
class BatchHost
{
public:
    virtual ~BatchHost() = default;
    // The settings' controls as they are now.
    virtual FieldTexts fieldTexts() const = 0;
    virtual int rowCount() const = 0;
    virtual std::string rowText(int row) const = 0; // the file's full path
    // The output's folder below the output folder for a file found in a sub-folder of a folder
    // added with its sub-folders ("B/C"); empty for the output folder itself.
    virtual std::string rowSubfolder(int /*row*/) const { return {}; }
    // The file's levels if the window has read them already (for the "After" column).
    virtual std::optional<KnownLevels> rowLevels(int /*row*/) const { return {}; }
    virtual QLineEdit& edit1() = 0;
    virtual bool stopflag() const = 0;
    virtual void setStopflag(bool value) = 0;
    virtual void enableEndTimer() = 0; // Timer_endmsg
    // Whether a file that fails is recorded and the batch goes on with the next one, instead of
    // the batch stopping there.
    virtual bool goOnWhenAFileFails() const { return false; }
};

} // namespace velmora
