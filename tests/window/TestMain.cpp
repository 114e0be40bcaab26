// Runs every window test class in one application; the exit code is non-zero when any failed.
#include <QApplication>

#include "png/PngCodecRegistration.h"

int RunInputTests(int argc, char** argv);
int RunWindowTests(int argc, char** argv);
int RunMemoryTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TPngCodecRegistration codec;  // as the program runs
    int failed = 0;
    failed += RunInputTests(argc, argv) != 0 ? 1 : 0;
    failed += RunWindowTests(argc, argv) != 0 ? 1 : 0;
    failed += RunMemoryTests(argc, argv) != 0 ? 1 : 0;
    return failed;
}
