// The program entry: the splash, the application title, the main window and the event loop.
#include "Application.h"
#include "CoverWindow.h"
#include "MainWindow.h"
#include "QtInterfaceServices.h"
#include "Skin.h"

#include <QTimer>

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
    // "quintordvd PATH" opens PATH once the window is up.
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.OpenArguments(QCoreApplication::arguments()); });
    return app.exec();
}
