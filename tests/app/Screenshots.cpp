// Writes pictures of the main window for the documentation: app_screenshots FOLDER
// (empty, with the sample disc imported, with the format picker open and a group unfolded, playing a
// title of the sample disc with its subtitle, the watermark editor with a text and a picture mark over
// the first title, and the trim and crop dialogs playing a title of the disc).
#include "AppTestEnvironment.h"
#include "Application.h"
#include "CropWindow.h"
#include "FormatPicker.h"
#include "MainThread.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "RectTracker.h"
#include "Skin.h"
#include "SourceList.h"
#include "TextRenderer.h"
#include "TrimWindow.h"
#include "WaterMarkForm.h"
#include "WmPanels.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

int main(int argc, char** argv) {
    // Draws offscreen only when no platform is already chosen, so a set QT_QPA_PLATFORM is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Exactly one argument, the target folder; anything else exits with 2.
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
    // The field shows a fixed folder instead of the temporary home.
    window.edDirectory->setText(QStringLiteral("/home/user/videoconverter"));
    // Every later save is written as save && saved, so each picture is still attempted after one
    // fails, and a single failure makes the program exit with 1.
    bool saved = window.grab().save(folder + QStringLiteral("/empty_window.png"));
    window.SubMOpenDriverClick(QUINTOR_SAMPLE_DVD_DIR);
    // Lets the imported rows be laid out and painted before the grab.
    QCoreApplication::processEvents();
    saved = window.grab().save(folder + QStringLiteral("/main_window.png")) && saved;

    QTest::mouseClick(window.imgbtn1, Qt::LeftButton);
    TFormatListBox* list = window.FormatPicker->List();
    // Unfolds group 1 and selects one entry by its caption, for the picture.
    list->ToggleGroup(1);
    list->setCurrentRow(list->FindCaption(QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)")));
    QCoreApplication::processEvents();
    saved = window.grab().save(folder + QStringLiteral("/format_picker.png")) && saved;
    list->hide();

    // The first title plays with its subtitle (a bar shown from 1 s to 4 s); the picture at 2 s.
    window.Rows.Select(0);
    TPreviewPanel* preview = window.PreviewPanel;
    preview->imgbtnPlayClick();
    QElapsedTimer waited;
    waited.start();
    // Runs events and queued main-thread calls until playback reaches 2 s (2000000 µs), or gives
    // up after 20 s of real time.
    while (preview->VUZivozo.CurrentPosition() < 2000000 && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        PumpMainThreadCalls();
    }
    preview->imgbtnPauseClick();
    // The wait gives the paused picture time to be drawn before the grab.
    QTest::qWait(300);
    saved = window.grab().save(folder + QStringLiteral("/preview_playing.png")) && saved;
    preview->imgbtnStopClick();

    // A logo for the picture mark.
    QTemporaryDir scratch;
    QImage logo(150, 60, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(250, 200, 40));
        painter.setPen(QPen(QColor(120, 60, 0), 3));
        painter.drawRoundedRect(QRectF(2, 2, 146, 56), 14, 14);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
    }
    const QString logoFile = scratch.filePath(QStringLiteral("logo.png"));
    logo.save(logoFile);
    TlvFilesRecord& row = *window.Rows.Record(0);
    auto text = std::make_shared<TWmRec>();
    text->MarkText = "Quintor DVD";
    text->MarkFont = {"DejaVu Sans", 26, true, false, false, false, {255, 255, 255}};
    // Renders the text once, so TextW and TextH match the size of the drawn mask.
    const TTextMask mask = TTextRenderer().Render(text->MarkText, text->MarkFont);
    text->TextX = 40;
    text->TextY = 36;
    text->TextW = mask.Width;
    text->TextH = mask.Height;
    text->TextOpacity = 200;
    text->HasBackColor = true;
    text->BackColor = {0, 0, 128};
    text->EndSec = 5;
    auto picture = std::make_shared<TWmRec>();
    picture->Kind = wkImage;
    picture->ImageFile = logoFile.toStdString();
    picture->ImageX = 530;
    picture->ImageY = 390;
    picture->ImageW = logo.width();
    picture->ImageH = logo.height();
    picture->ImageOpacity = 220;
    picture->EndSec = 5;
    row.Marks = {text, picture};
    // A zero-delay timer fires inside the modal editor's event loop, which starts when the menu
    // action is triggered further down and blocks there. It grabs the editor and then cancels it,
    // so the trigger returns. If the active modal widget is not the editor, it does nothing.
    QTimer::singleShot(0, [&] {
        auto* editor = dynamic_cast<TfrmWaterMark*>(QApplication::activeModalWidget());
        if (!editor) return;
        // Lets the editor play for 1.5 s before pausing.
        const QDeadlineTimer playing(1500);
        while (!playing.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        editor->spdBtnPauseClick();
        editor->Marks->lsbox->setCurrentRow(0);
        editor->lsboxClick();
        QCoreApplication::processEvents();
        saved = editor->grab().save(folder + QStringLiteral("/watermark_editor.png")) && saved;
        editor->btnCancel->click();
    });
    window.mnuWaterMark->trigger();

    // The dialogs some seconds into a title, with a part chosen and a crop set.
    window.Rows.Select(0);
    TfrmTrim& trim = window.TrimDialog();
    trim.show();
    // Seeks to 1.5 s (1500000 µs). The start is set there, and the end is set 2 s later.
    trim.VUZivozo().Seek(0, true, 1500000);
    QTest::qWait(300);
    trim.btnSetStart->click();
    QTest::qWait(2000);
    trim.btnSetEnd->click();
    trim.imgbtnpause->click();
    QTest::qWait(500);
    saved = trim.grab().save(folder + QStringLiteral("/trim_dialog.png")) && saved;
    trim.btnCancel->click();

    window.Rows.Select(1);
    // The crop dialog is built directly on the rows and the drive root, with row 1 selected.
    TfrmCrop crop(window.Rows, window.DriveRoot(), &window);
    crop.show();
    // Pixels of the title.
    crop.spedUp->setValue(46);
    crop.spedLeft->setValue(70);
    crop.spedDown->setValue(32);
    crop.spedRight->setValue(56);
    QTest::qWait(1500);
    saved = crop.grab().save(folder + QStringLiteral("/crop_dialog.png")) && saved;
    crop.btnCancel->click();
    // One message for any failed save, naming the folder given.
    if (!saved) std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
    return saved ? 0 : 1;
}
