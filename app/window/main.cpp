// The program: one window, run until it is closed. The tool takes its files by drag and drop
// only, so command-line arguments are left to Qt.
#include <QApplication>

#include "app/window/TForm1.h"
#include "app/window/TerminationSignals.h"
#include "durable/RewriteJournal.h"
#include "png/PngCodecRegistration.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("quillarex-alpha"));
    application.setDesktopFileName(QStringLiteral("quillarex-alpha"));
    TPngCodecRegistration codec;
    // A session that ends, or a terminal that goes away, closes the window as its close button
    // would, so the settings are written and the process ends normally.
    TerminationSignals endOfSession;
    // A hard-linked file whose rewrite in place a killed run cut short is put back now, as a
    // run of the command line would; the window says nothing about it.
    ReplayRewriteJournal();
    int result = 0;
    {
        // The window is gone, and config.txt written, before the codec withdraws.
        TForm1 Form1;
        QObject::connect(&endOfSession, &TerminationSignals::Received, &Form1,
                         &TForm1::CloseFromSignal);
        Form1.show();
        result = application.exec();
    }
    return result;
}
