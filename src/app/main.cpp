// The program entry: the splash, the application title, the main window and the event loop.
#include "Application.h"
#include "CoverWindow.h"
#include "MainWindow.h"
#include "QtInterfaceServices.h"
#include "Skin.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    InstallQtInterfaceServices();
    Skin().ApplyTo(app);

    TfrmCover cover;
    cover.show();
    cover.repaint();
    QCoreApplication::processEvents();

    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quintor DVD Ripper"));

    TfrmMain frmMain;
    cover.SetMainWindow(&frmMain);
    frmMain.show();
    return app.exec();
}
