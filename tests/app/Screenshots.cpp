// Writes pictures of the main window for the documentation: app_screenshots FOLDER
// (empty, with the sample disc imported, with the format picker open and a group unfolded, and playing a
// title of the sample disc with its subtitle).
#include "AppTestEnvironment.h"
#include "Application.h"
#include "FormatPicker.h"
#include "MainThread.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "Skin.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    Skin().ApplyTo(app);
    Recorder().Install();
    TFreshFolders folders;

    TfrmMain window;
    window.show();
    window.edDirectory->setText(QStringLiteral("/home/user/videoconverter"));
    bool saved = window.grab().save(folder + QStringLiteral("/empty_window.png"));
    window.SubMOpenDriverClick(QUINTOR_SAMPLE_DVD_DIR);
    QCoreApplication::processEvents();
    saved = window.grab().save(folder + QStringLiteral("/main_window.png")) && saved;

    QTest::mouseClick(window.imgbtn1, Qt::LeftButton);
    TFormatListBox* list = window.FormatPicker->List();
    list->ToggleGroup(1);
    list->setCurrentRow(list->FindCaption(QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)")));
    QCoreApplication::processEvents();
    saved = window.grab().save(folder + QStringLiteral("/format_picker.png")) && saved;
    list->hide();

    // The first title plays with its subtitle (a bar shown from 1 s to 4 s); the picture at 2 s.
    window.lvFiles->SelectRow(0);
    TPreviewPanel* preview = window.PreviewPanel;
    preview->imgbtnPlayClick();
    QElapsedTimer waited;
    waited.start();
    while (preview->VUZivozo.CurrentPosition() < 2000000 && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        PumpMainThreadCalls();
    }
    preview->imgbtnPauseClick();
    QTest::qWait(300);
    saved = window.grab().save(folder + QStringLiteral("/preview_playing.png")) && saved;
    preview->imgbtnStopClick();
    if (!saved) std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
    return saved ? 0 : 1;
}
