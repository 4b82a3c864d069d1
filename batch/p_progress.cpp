/*
 * Constructs the batch's modal progress dialog, setting only its Qt object name to "progress".
 */
#include "batch/p_progress.h"

namespace velmora {

Tprogress::Tprogress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("progress"));
}

} // namespace velmora
