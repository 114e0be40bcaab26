// The command line's run in the test's own process, so that a fault hook set by the test
// reaches it; its standard output and error go to files in a scratch folder and come back as
// text. The caller has the codec started.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace clitest {

struct InProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// args without the program's name.
InProcessRun RunInProcess(std::vector<std::string> args, const testsupport::TempDir& scratch);

}  // namespace clitest
