// Places a finished output over an earlier file and is killed outright between the trash and the
// name (place_and_die <temporary> <output>): a program that a test can watch die at that moment.
#include "batch/output_files.h"
#include "encoder/janitor.h"

#include <csignal>

int main(int argc, char* argv[])
{
    if (argc != 3 || !velmora::janitor::start())
        return 2;
    velmora::NamingCalls dying;
    dying.renameNoReplace = [](const std::string&, const std::string&) {
        ::raise(SIGKILL);
        return 0;
    };
    velmora::placeOutput(argv[1], argv[2], velmora::BatchFiles{}, dying);
    return 1;
}
