// Runs every test class that needs a real X server in one application; the exit code is
// non-zero when any failed.
#include <QApplication>

#include "png/PngCodecRegistration.h"

int RunX11DropTests(int argc, char** argv);
int RunProgramTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TPngCodecRegistration codec;  // as the program runs
    int failed = 0;
    failed += RunX11DropTests(argc, argv) != 0 ? 1 : 0;
    failed += RunProgramTests(argc, argv) != 0 ? 1 : 0;
    return failed;
}
