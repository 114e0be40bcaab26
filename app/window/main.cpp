// The program: one window, run until it is closed. The tool takes its files by drag and drop
// only, so command-line arguments are left to Qt.
#include <QApplication>

#include "app/window/TForm1.h"
#include "png/PngCodecRegistration.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("quillarex-alpha"));
    application.setDesktopFileName(QStringLiteral("quillarex-alpha"));
    TPngCodecRegistration codec;
    int result = 0;
    {
        // The window is gone, and config.txt written, before the codec withdraws.
        TForm1 Form1;
        Form1.show();
        result = application.exec();
    }
    return result;
}
