// The progress window: showing, the preview fitted into its image, Pause and Resume with the main
// window's buttons, and the snapshot variants.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "Bitmap.h"
#include "FFmpegComponent.h"
#include "IniFile.h"
#include "ProgressWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The settings file of the fresh folders, its folder made (as the program's start does).
std::string settingsFile(const TFreshFolders& folders) {
    // The folder is made so that TIniFile can write the file.
    const std::string file = folders.SettingsFile();
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
    return file;
}

// A bitmap of one colour.
void fill(TBitmap& bitmap, int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    // Bytes go in blue, green, red order, as in the bitmaps the window reads.
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
}

} // namespace

class TProgressWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void fitRect_data();
    void fitRect();
    void showClearsAndStartsTheBatch();
    void previewFitsThePicture();
    void pauseAndResumeSwitchBothWindows();
    void snapshotVariants_data();
    void snapshotVariants();
    void snapshotWithoutPictureDoesNothing();
    void snapshotFolderFallsBack();
    void snapshotFolderThatTakesNoFileIsSaidOnce();
};

// FitRect keeps the aspect ratio inside 372×210 and centres the result. For 720×576 the height is
// bound: 720 × 210 / 576 = 262.5, kept as 262, and x = (372 − 262) / 2 = 55. For 744×300 the width
// is bound: 300 × 372 / 744 = 150 and y = (210 − 150) / 2 = 30.
void TProgressWindowTest::fitRect_data() {
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("720x576") << QSize(720, 576) << QRect(55, 0, 262, 210);
    QTest::newRow("720x480") << QSize(720, 480) << QRect(28, 0, 316, 210);
    QTest::newRow("1280x720") << QSize(1280, 720) << QRect(0, 0, 372, 210);
    QTest::newRow("744x300") << QSize(744, 300) << QRect(0, 30, 372, 150);
}

void TProgressWindowTest::fitRect() {
    QFETCH(QSize, bitmap);
    QFETCH(QRect, rect);
    QCOMPARE(TfrmProgress::FitRect(bitmap, QSize(372, 210)), rect);
}

// The controls are dirtied first, so the show must reset them. ckShutDown is the one value kept
// between batches.
void TProgressWindowTest::showClearsAndStartsTheBatch() {
    TFreshFolders folders;
    TFFmpegComponent component;
    TfrmProgress window;
    window.SetComponent(&component);
    window.lblTime->setText(QStringLiteral("old"));
    window.ckOpen->setChecked(false);
    window.ckShutDown->setChecked(true);
    window.progbarFile->setValue(70);
    // An empty batch ends at once: the final report comes without a job.
    bool finalReport = false;
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        finalReport = info.TaskIndex == -1;
    };
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Progress"));
    QCOMPARE(window.lblTime->text(), QString());
    QVERIFY(window.ckOpen->isChecked());
    QVERIFY(window.ckShutDown->isChecked()); // kept between batches
    QCOMPARE(window.progbarFile->value(), 0);
    QVERIFY(window.btnPause->isEnabled());
    QVERIFY(!window.btnResume->isEnabled());
    QVERIFY(window.Timer1->isActive());
    QCOMPARE(window.Timer1->interval(), 100);
    QCOMPARE(window.imgPreview->pixmap().toImage().pixelColor(5, 5), TfrmProgress::PreviewBack);
    QTRY_VERIFY(finalReport);
    window.close();
    // Closing stops the timer that redraws the preview.
    QVERIFY(!window.Timer1->isActive());
}

void TProgressWindowTest::previewFitsThePicture() {
    TBitmap bitmap;
    fill(bitmap, 720, 576, 0, 0, 255);
    TfrmProgress window;
    window.SetPreviewBitmap(&bitmap);
    window.show();
    // Called directly instead of waiting for the 100 ms timer, so the preview is drawn at once.
    window.Timer1Timer();
    const QImage image = window.imgPreview->pixmap().toImage();
    QCOMPARE(image.size(), QSize(372, 210));
    // The 720×576 frame fills x from 55 to 316, so x 10 and x 361 lie in the background margins
    // while x 186 and x 60 fall on the picture.
    QCOMPARE(image.pixelColor(10, 100), TfrmProgress::PreviewBack);
    QCOMPARE(image.pixelColor(361, 100), TfrmProgress::PreviewBack);
    QCOMPARE(image.pixelColor(186, 100), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(60, 5), QColor(255, 0, 0));
    window.close();
}

void TProgressWindowTest::pauseAndResumeSwitchBothWindows() {
    TFFmpegComponent component;
    QToolButton mainPause;
    QToolButton mainResume;
    TfrmProgress window;
    window.SetComponent(&component);
    window.SetBatchButtons(&mainPause, &mainResume);
    window.show();
    QTest::mouseClick(window.btnPause, Qt::LeftButton);
    QVERIFY(!window.btnPause->isEnabled() && !mainPause.isEnabled());
    QVERIFY(window.btnResume->isEnabled() && mainResume.isEnabled());
    QTest::mouseClick(window.btnResume, Qt::LeftButton);
    QVERIFY(window.btnPause->isEnabled() && mainPause.isEnabled());
    QVERIFY(!window.btnResume->isEnabled() && !mainResume.isEnabled());
    QTest::mouseClick(window.btnCancel, Qt::LeftButton);
    QVERIFY(!window.Timer1->isActive());
    window.close();
}

// The four flags are written to the settings as integers. files lists the snapshot names expected
// in the folder.
void TProgressWindowTest::snapshotVariants_data() {
    QTest::addColumn<int>("fullSize");
    QTest::addColumn<int>("smallSize");
    QTest::addColumn<int>("bmp");
    QTest::addColumn<int>("jpg");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("bitmaps only") << 1 << 1 << 1 << 0
                                  << QStringList{"Snapshot_full.bmp", "Snapshot_small.bmp"};
    QTest::newRow("everything") << 1 << 1 << 1 << 1
                                << QStringList{"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp",
                                               "Snapshot_small.jpg"};
    QTest::newRow("small JPEG") << 0 << 1 << 0 << 1 << QStringList{"Snapshot_small.jpg"};
    // Both sizes are on but both formats are off, so no file is written.
    QTest::newRow("nothing") << 1 << 1 << 0 << 0 << QStringList();
    // Values that are neither 0 nor 1 count as the defaults.
    QTest::newRow("garbage") << 2 << -1 << 7 << 10
                             << QStringList{"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp",
                                            "Snapshot_small.jpg"};
}

void TProgressWindowTest::snapshotVariants() {
    QFETCH(int, fullSize);
    QFETCH(int, smallSize);
    QFETCH(int, bmp);
    QFETCH(int, jpg);
    QFETCH(QStringList, files);
    TFreshFolders folders;
    const QString snaps = folders.Home() + QStringLiteral("/snaps");
    TIniFile settings(settingsFile(folders));
    settings.WriteString("settings", "SnapOutPutDir", snaps.toStdString());
    settings.WriteInteger("settings", "snapFullSize", fullSize);
    settings.WriteInteger("settings", "snapSmallSize", smallSize);
    settings.WriteInteger("settings", "snapBmp", bmp);
    settings.WriteInteger("settings", "snapJpg", jpg);
    TBitmap bitmap;
    fill(bitmap, 720, 576, 255, 0, 0);
    TfrmProgress window;
    window.SetSettingsFile(settingsFile(folders));
    window.SetPreviewBitmap(&bitmap);
    window.show();
    // The small snapshot is the drawn preview, 372×210 with background margins, so it has to be
    // drawn before the click; the full one keeps 720×576.
    window.Timer1Timer();
    QTest::mouseClick(window.imgbtnSnap, Qt::LeftButton);
    QCOMPARE(SnapshotFiles(snaps), files);
    if (files.contains(QStringLiteral("Snapshot_full.bmp")))
        QCOMPARE(QImage(snaps + QStringLiteral("/Snapshot_full.bmp")).size(), QSize(720, 576));
    if (files.contains(QStringLiteral("Snapshot_small.bmp"))) {
        const QImage small(snaps + QStringLiteral("/Snapshot_small.bmp"));
        QCOMPARE(small.size(), QSize(372, 210));
        QCOMPARE(small.pixelColor(10, 100), TfrmProgress::PreviewBack);
        QCOMPARE(small.pixelColor(186, 100), QColor(0, 0, 255));
    }
    // Every variant is written without a message.
    QVERIFY(Recorder().Messages.empty());
    window.close();
}

// With no preview bitmap set, the click returns before touching the snapshot folder, which is
// never created.
void TProgressWindowTest::snapshotWithoutPictureDoesNothing() {
    TFreshFolders folders;
    const QString snaps = folders.Home() + QStringLiteral("/snaps");
    TIniFile(settingsFile(folders)).WriteString("settings", "SnapOutPutDir", snaps.toStdString());
    TfrmProgress window;
    window.SetSettingsFile(settingsFile(folders));
    window.show();
    window.imgbtnSnapClick();
    QVERIFY(!QDir(snaps).exists());
    window.close();
}

// The stored folder cannot be created. The snapshots go to the default folder below the home, that
// folder replaces the stored one, and one message says so; snapJpg 0 leaves only the bitmaps.
void TProgressWindowTest::snapshotFolderFallsBack() {
    TFreshFolders folders;
    TIniFile settings(settingsFile(folders));
    settings.WriteString("settings", "SnapOutPutDir", "/proc/no/snaps");
    settings.WriteInteger("settings", "snapJpg", 0);
    TBitmap bitmap;
    fill(bitmap, 64, 48, 0, 255, 0);
    TfrmProgress window;
    window.SetSettingsFile(settingsFile(folders));
    window.SetPreviewBitmap(&bitmap);
    window.show();
    window.imgbtnSnapClick();
    const QString fallback = folders.Home() + QStringLiteral("/videoconverter");
    QCOMPARE(SnapshotFiles(fallback), (QStringList{"Snapshot_full.bmp", "Snapshot_small.bmp"}));
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "SnapOutPutDir", "")), fallback);
    QCOMPARE(Recorder().Texts(),
             std::vector<std::string>{
                 "Cannot create output directory:/proc/no/snaps.It will create default directory " +
                 fallback.toStdString() + "!"});
    window.close();
}

// The folder exists but takes no file. However many snapshots are tried, a single message reports
// it.
void TProgressWindowTest::snapshotFolderThatTakesNoFileIsSaidOnce() {
    TFreshFolders folders;
    TIniFile(settingsFile(folders)).WriteString("settings", "SnapOutPutDir", "/sys");
    TBitmap bitmap;
    fill(bitmap, 64, 48, 0, 255, 0);
    TfrmProgress window;
    window.SetSettingsFile(settingsFile(folders));
    window.SetPreviewBitmap(&bitmap);
    window.show();
    window.imgbtnSnapClick();
    QCOMPARE(Recorder().Texts(),
             std::vector<std::string>{"Cannot save the snapshots in /sys: Permission denied"});
    window.close();
}

REGISTER_APP_TEST(TProgressWindowTest);
#include "ProgressWindowTest.moc"
