// The preview panel playing the sample disc: Play, Pause and Stop, the end of a title, the seek bar while
// it is dragged, snapshots, a source that cannot be opened, and a double click on a row.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "RowSource.h"
#include "Tracker2.h"
#include "VideoPanel.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// The sample disc's folder, fixed when the tests are built; every test here except
// playWithAnEmptyListOpensTheDiscMenu and theRowsSubtitleIsShown opens it.
const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
// The longest any wait lasts. QTest::qWaitFor returns as soon as its condition holds, so only a
// failing check waits the full 20 s.
constexpr int waitMs = 20000;

// Shows the window before opening the disc, so the rows are added to a visible window. Returns it
// in a unique_ptr declared after TFreshFolders in each test, so the window is destroyed before the
// folders.
std::unique_ptr<TfrmMain> windowWithTheSampleDisc() {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    window->SubMOpenDriverClick(sampleDisc);
    return window;
}

// The whole look of a playing panel: not stopped, not paused, Play disabled, and Pause, Stop, Snap
// and the seek bar enabled. Any one mismatch gives false, so the QVERIFY that calls it fails
// without saying which part.
bool playing(const TPreviewPanel* preview) {
    return !preview->Stopped() && !preview->PreviewPaused() && !preview->imgbtnPlay->isEnabled() &&
           preview->imgbtnPause->isEnabled() && preview->imgbtnStop->isEnabled() &&
           preview->imgbtnSnap->isEnabled() && preview->trcPreview->isEnabled();
}

// The whole look of a stopped panel, the reverse of playing(), and both time labels back at
// 0:00:00.
bool stopped(const TPreviewPanel* preview) {
    return preview->Stopped() && preview->imgbtnPlay->isEnabled() && !preview->imgbtnPause->isEnabled() &&
           !preview->imgbtnStop->isEnabled() && !preview->imgbtnSnap->isEnabled() &&
           !preview->trcPreview->isEnabled() && preview->lblTime->text() == QStringLiteral("0:00:00") &&
           preview->lblPTS->text() == QStringLiteral("0:00:00");
}

// Plays the row and waits until pictures come.
bool playRow(TfrmMain& window, int row) {
    // Selecting comes first because Play plays the selected row.
    window.Rows.Select(row);
    // Calls the handler directly rather than clicking, so no mouse event is needed.
    window.PreviewPanel->imgbtnPlayClick();
    // Three drawn pictures show the decoder is running, not just that one frame was shown. Returns
    // false on timeout, so the caller's QVERIFY fails.
    return QTest::qWaitFor([&] { return window.PreviewPanel->pan1->PicturesDrawn() >= 3; }, waitMs);
}

} // namespace

// Qt Test runs each private slot as a case, in the order declared; init runs before each one.
// Clearing the recorder there means Messages, Opened and Questions hold only what the current case
// caused.
class TPreviewPanelTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { Recorder().Clear(); }
    void playWithAnEmptyListOpensTheDiscMenu();
    void playPauseResumeStop();
    void playWithoutASelectedRowTakesTheFirst();
    void doubleClickOnARowPlaysIt();
    void endOfTitleShowsStoppedWithTheSourcePausedAtTheStart();
    void draggingTheSeekBarSuspendsPositionUpdates();
    void snapshots_data();
    void snapshots();
    void aWideSnapshotKeepsItsShape();
    void aSourceThatCannotBeOpenedSaysWhy();
    void theRowsSubtitleIsShown();
    void playAndSelectingAlwaysPlayTheSelectedRow();
    void previousAndNextStepThroughChapters();
};

// With an empty list there is nothing to play, so Play opens the Add DVD menu instead.
void TPreviewPanelTest::playWithAnEmptyListOpensTheDiscMenu() {
    TFreshFolders folders;
    TfrmMain window;
    window.show();
    // A real mouse click, so the button's signal connection is exercised as well as the handler.
    QTest::mouseClick(window.PreviewPanel->imgbtnPlay, Qt::LeftButton);
    QVERIFY(window.MenuOpen(window.btnAddDVD));
    QVERIFY(window.pmDVD->isVisible());
    // The menu is hidden before the check, and the panel must still look stopped.
    window.pmDVD->hide();
    QVERIFY(stopped(window.PreviewPanel));
}

void TPreviewPanelTest::playPauseResumeStop() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    QVERIFY(playRow(*window, 0));
    QVERIFY(playing(preview));
    // lblPTS shows the title's length; row 0's title lasts 6 s.
    QCOMPARE(preview->lblPTS->text(), QStringLiteral("0:00:06"));
    // One seek-bar step per pixel of the bar.
    QCOMPARE(preview->trcPreview->Max(), preview->trcPreview->width());
    // This log line is written each time a source is opened.
    // playAndSelectingAlwaysPlayTheSelectedRow counts these lines to tell a reopen from a resume.
    QVERIFY(window->mmoLog->toPlainText().contains(QStringLiteral("frame size: 720x480")));

    // Pausing pauses both the panel and VUZivozo. Play is enabled again and Pause disabled, while
    // Stop and Snap stay enabled, so a paused picture can still be snapped or stopped.
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    QVERIFY(preview->PreviewPaused());
    QVERIFY(preview->VUZivozo.Paused());
    QVERIFY(preview->imgbtnPlay->isEnabled() && !preview->imgbtnPause->isEnabled());
    QVERIFY(preview->imgbtnStop->isEnabled() && preview->imgbtnSnap->isEnabled());

    QTest::mouseClick(preview->imgbtnPlay, Qt::LeftButton);
    QVERIFY(playing(preview));
    QVERIFY(!preview->VUZivozo.Paused());
    // lblTime leaving 0:00:00 proves that playback really moves on after the resume.
    QVERIFY(QTest::qWaitFor([&] { return preview->lblTime->text() != QStringLiteral("0:00:00"); }, waitMs));

    QTest::mouseClick(preview->imgbtnStop, Qt::LeftButton);
    QVERIFY(stopped(preview));
    QVERIFY(preview->VUZivozo.Paused()); // nothing open
    // Stop puts the thumb back at 0.
    QCOMPARE(preview->trcPreview->PositionL(), 0);
    QVERIFY(preview->pan1->Shown().allGray()); // black again
    // None of the steps above may raise a message box.
    QVERIFY(Recorder().Messages.empty());
}

void TPreviewPanelTest::playWithoutASelectedRowTakesTheFirst() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    // Both the selection and the current item are cleared, so Rows.Selected() reads -1 before
    // Play.
    window->lvFiles->clearSelection();
    window->lvFiles->setCurrentItem(nullptr);
    QCOMPARE(window->Rows.Selected(), -1);
    window->PreviewPanel->imgbtnPlayClick();
    // Play picks row 0 itself, and lblPTS shows that row's 6 s length.
    QCOMPARE(window->Rows.Selected(), 0);
    QVERIFY(playing(window->PreviewPanel));
    QCOMPARE(window->PreviewPanel->lblPTS->text(), QStringLiteral("0:00:06"));
}

void TPreviewPanelTest::doubleClickOnARowPlaysIt() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TSourceList* list = window->lvFiles;
    // Row 1's place in the list, so the double click lands at x 60 on the middle of that row.
    const QRect rect = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, rect.center().y()));
    QVERIFY(playing(window->PreviewPanel));
    // 0:00:04 is row 1's length, so the clicked row is the one playing.
    QCOMPARE(window->PreviewPanel->lblPTS->text(), QStringLiteral("0:00:04"));
}

void TPreviewPanelTest::endOfTitleShowsStoppedWithTheSourcePausedAtTheStart() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    QVERIFY(playRow(*window, 1)); // 4 s
    // The 4 s title ends without help; the wait covers its whole length plus decoding.
    QVERIFY(QTest::qWaitFor([&] { return preview->Stopped(); }, waitMs));
    QVERIFY(stopped(preview));
    // The source is still open, paused at its start.
    QVERIFY(!preview->VUZivozo.FileName().empty());
    QVERIFY(preview->VUZivozo.Paused());
    // Positions are in microseconds (the subtitle test waits for 2000000 to reach 2 s), so the
    // source must come back to within half a second of its start.
    QVERIFY(QTest::qWaitFor([&] { return preview->VUZivozo.CurrentPosition() < 500000; }, waitMs));
    // Play opens it again from the start.
    preview->imgbtnPlayClick();
    QVERIFY(playing(preview));
    // A fresh Play starts within the first second, not at the old end.
    QVERIFY(preview->VUZivozo.CurrentPosition() < 1000000);
}

void TPreviewPanelTest::draggingTheSeekBarSuspendsPositionUpdates() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    TTrackBar2* bar = preview->trcPreview;
    QVERIFY(playRow(*window, 0));
    // The thumb must first move off 0, so there is a running position to hold.
    QVERIFY(QTest::qWaitFor([&] { return bar->PositionL() > 0; }, waitMs));

    // Pressing on the bar starts a drag, and Dragging() turns true.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(preview->Dragging());
    const int held = bar->PositionL();
    QTest::qWait(600); // position reports keep coming
    // Over 600 ms the player keeps reporting positions, but the thumb stays where it was pressed.
    QCOMPARE(bar->PositionL(), held);
    // Moving with the button held puts the thumb under the pointer.
    const int x = (bar->width() - 15) * 3 / 4;
    QTest::mouseMove(bar, QPoint(x, 10));
    // The pixel becomes a position in the same proportion of Max. With Max equal to a width of
    // 380, lround(273 / 365 * 380) = lround(284.2) = 284.
    const int target =
        static_cast<int>(std::lround(static_cast<double>(x) / (bar->width() - 15) * bar->Max()));
    QCOMPARE(bar->PositionL(), target);
    QTest::qWait(300);
    // The position reports still arriving do not move the thumb while the button is held.
    QCOMPARE(bar->PositionL(), target);
    // Releasing seeks there (three quarters of 6 s) and the reports move the thumb again.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 10));
    QVERIFY(QTest::qWaitFor([&] { return !preview->Dragging(); }, waitMs));
    // Three quarters of 6 s is 4.5 s, so a position beyond 4000000 µs proves that the release
    // seeked.
    QVERIFY(QTest::qWaitFor([&] { return preview->VUZivozo.CurrentPosition() > 4000000; }, waitMs));
    // Once the drag ends, the reports drive the thumb again and it leaves the released position.
    QVERIFY(QTest::qWaitFor([&] { return bar->PositionL() != target; }, waitMs));
}

// Each row gives the snapSmallSize and snapJpg settings and the expected snapshot files after the
// first and after the second snapshot. A second snapshot adds files with a _1 suffix instead of
// overwriting the first ones.
void TPreviewPanelTest::snapshots_data() {
    QTest::addColumn<int>("smallSize");
    QTest::addColumn<int>("jpg");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::newRow("full bitmap only") << 0 << 0 << QStringList{"Snapshot_full.bmp"}
                                      << QStringList{"Snapshot_full.bmp", "Snapshot_full_1.bmp"};
    QTest::newRow("every variant") << 1 << 1
                                   << QStringList{"Snapshot_full.bmp", "Snapshot_full.jpg",
                                                  "Snapshot_small.bmp", "Snapshot_small.jpg"}
                                   << QStringList{"Snapshot_full.bmp",    "Snapshot_full.jpg",
                                                  "Snapshot_full_1.bmp",  "Snapshot_full_1.jpg",
                                                  "Snapshot_small.bmp",   "Snapshot_small.jpg",
                                                  "Snapshot_small_1.bmp", "Snapshot_small_1.jpg"};
}

void TPreviewPanelTest::snapshots() {
    QFETCH(int, smallSize);
    QFETCH(int, jpg);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    TFreshFolders folders;
    // The settings are written before the window is made, so the window reads them when it starts.
    const QString snaps = folders.Home() + QStringLiteral("/snaps");
    QDir().mkpath(snaps);
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile settings(folders.SettingsFile());
    settings.WriteString("settings", "SnapOutPutDir", snaps.toStdString());
    settings.WriteInteger("settings", "snapSmallSize", smallSize);
    settings.WriteInteger("settings", "snapJpg", jpg);
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    // Nothing shown yet: no snapshot.
    preview->imgbtnSnapClick();
    // Snap before anything has been played writes no file.
    QVERIFY(SnapshotFiles(snaps).isEmpty());

    QVERIFY(playRow(*window, 0));
    // Pausing first keeps the same picture for both snapshots.
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    QTest::mouseClick(preview->imgbtnSnap, Qt::LeftButton);
    QCOMPARE(SnapshotFiles(snaps), first);
    // The NTSC 4:3 title as it is shown: 640 x 480, and in the panel between bars at its sides.
    QCOMPARE(QImage(snaps + QStringLiteral("/Snapshot_full.bmp")).size(), QSize(640, 480));
    if (smallSize) {
        const QImage small(snaps + QStringLiteral("/Snapshot_small.bmp"));
        // 370 x 240 is pan1's own size, as previewPanelKeepsItsPlaces expects, so the small
        // snapshot is the panel as it is shown.
        QCOMPARE(small.size(), QSize(370, 240));
        QCOMPARE(small.pixelColor(367, 120), QColor(Qt::black)); // the picture is white there
    }
    const QByteArray firstBytes = [&] {
        QFile file(snaps + QStringLiteral("/Snapshot_full.bmp"));
        // If the file cannot be read, the result is an empty array, and the comparison further
        // down fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QTest::mouseClick(preview->imgbtnSnap, Qt::LeftButton);
    QCOMPARE(SnapshotFiles(snaps), second);
    QFile again(snaps + QStringLiteral("/Snapshot_full.bmp"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), firstBytes); // never replaced
    // The snapshot folder is recorded once for each snapshot taken, twice here; the attempt before
    // playing adds nothing.
    QCOMPARE(Recorder().Opened, (std::vector<std::string>{snaps.toStdString(), snaps.toStdString()}));
    QVERIFY(Recorder().Messages.empty());
}

// The PAL 16:9 title: 1024 x 576 in full, and in the panel between bars above and below.
void TPreviewPanelTest::aWideSnapshotKeepsItsShape() {
    TFreshFolders folders;
    const QString snaps = folders.Home() + QStringLiteral("/snaps");
    QDir().mkpath(snaps);
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile settings(folders.SettingsFile());
    settings.WriteString("settings", "SnapOutPutDir", snaps.toStdString());
    settings.WriteInteger("settings", "snapSmallSize", 1);
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    QVERIFY(playRow(*window, 1));
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    QTest::mouseClick(preview->imgbtnSnap, Qt::LeftButton);
    QCOMPARE(QImage(snaps + QStringLiteral("/Snapshot_full.bmp")).size(), QSize(1024, 576));
    const QImage small(snaps + QStringLiteral("/Snapshot_small.bmp"));
    QCOMPARE(small.size(), QSize(370, 240));
    // 185 is the middle column of the 370-pixel-wide small image; row 2 lies in the bar above the
    // picture, and row 120 lies in the picture's middle.
    QCOMPARE(small.pixelColor(185, 2), QColor(Qt::black));
    QVERIFY(small.pixelColor(185, 120) != QColor(Qt::black));
}

void TPreviewPanelTest::aSourceThatCannotBeOpenedSaysWhy() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    // The disc was read from its real folder, then the root is moved to a path that does not
    // exist, so only opening the source for Play fails.
    window->SetDriveRoot("/nonexistent/disc");
    window->PreviewPanel->imgbtnPlayClick();
    QVERIFY(stopped(window->PreviewPanel));
    // Exactly one warning is raised. Its text is the player's own error text, and it names the
    // missing path.
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QCOMPARE(Recorder().Messages[0].Caption, std::string("Warning"));
    QCOMPARE(Recorder().Messages[0].Text, window->PreviewPanel->VUZivozo.LastErrorText());
    QVERIFY(Recorder().Messages[0].Text.find("/nonexistent/disc") != std::string::npos);
}

void TPreviewPanelTest::theRowsSubtitleIsShown() {
    // On this disc subtitle stream 0x22 is a cyan bar at (460, 390)-(660, 430) of 720 x 480, from 1 s to
    // 4 s; stream 0x20 a white one at x = 260.
    TFreshFolders folders;
    TfrmMain window;
    window.show();
    // The multi disc is not the sample disc; it carries the subtitle streams named above.
    window.SubMOpenDriverClick(std::string(QUINTOR_TEST_DVDS_DIR) + "/multi");
    window.Rows.Select(0);
    const TlvFilesRecord* record = window.Rows.Record(0);
    // Finds the combo index of stream 0x22 among the title's subtitles; item stays -1 if no
    // subtitle has that id.
    int item = -1;
    for (int i = 0; i < record->Title.SubtitleCount; ++i)
        if (record->Title.Subtitles[i].StreamId == 0x22) item = i;
    QVERIFY(item >= 0);
    // Emitting activated stands in for the user picking the entry, and the row's record must take
    // the stream id.
    emit window.cmbSubtitle->activated(item);
    QCOMPARE(record->SubtitleStreamId, 0x22);

    TPreviewPanel* preview = window.PreviewPanel;
    preview->imgbtnPlayClick();
    QVERIFY(playing(preview));
    // 2000000 µs is 2 s, inside the 1 s to 4 s span when the cyan bar is shown.
    QVERIFY(QTest::qWaitFor([&] { return preview->VUZivozo.CurrentPosition() >= 2000000; }, waitMs));
    preview->imgbtnPauseClick();
    // The 300 ms wait gives the panel time to draw the paused picture before it is read.
    QTest::qWait(300);
    const QImage shown = preview->pan1->Shown();
    // Where the picture lies inside pan1, which can be smaller than the panel when bars are added
    // at its sides.
    const QRect picture = preview->pan1->PictureRect();
    // The mean colour inside a bar's place, in panel pixels.
    const auto meanColour = [&](int left) {
        // Maps disc pixels to panel pixels, 8 pixels inside each edge of the 200 x 40 bar (398 =
        // 390 + 8, 184 = 200 - 16, 24 = 40 - 16), so edge blending is left out. For a picture rect
        // of 320 x 240 at (25, 0): left 25 + 468 * 320 / 720 = 233, top 398 * 240 / 480 = 199,
        // size 81 x 12.
        const QRect place(picture.x() + (left + 8) * picture.width() / 720,
                          picture.y() + 398 * picture.height() / 480, 184 * picture.width() / 720,
                          24 * picture.height() / 480);
        long r = 0, g = 0, b = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const QRgb rgb = shown.pixel(x, y);
                r += qRed(rgb), g += qGreen(rgb), b += qBlue(rgb);
            }
        const long n = static_cast<long>(place.width()) * place.height();
        // Each channel is averaged separately with integer division.
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    const QColor cyan = meanColour(460);
    // Cyan means low red with high green and blue; the colour's name is printed if the check
    // fails.
    QVERIFY2(cyan.red() < 80 && cyan.green() > 200 && cyan.blue() > 200, qPrintable(cyan.name()));
    const QColor elsewhere = meanColour(260);
    // At least one channel under 200 means the white bar of stream 0x20 is not drawn there.
    QVERIFY2(elsewhere.red() < 200 || elsewhere.green() < 200 || elsewhere.blue() < 200,
             qPrintable(elsewhere.name()));
    preview->imgbtnStopClick();
}

// Paused on one title, another row is chosen: its title plays, not the old one; a double click on the row
// playing goes on with it; another audio stream of the row playing is played at once.
void TPreviewPanelTest::playAndSelectingAlwaysPlayTheSelectedRow() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    QVERIFY(playRow(*window, 0));
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    QVERIFY(preview->PreviewPaused());
    // Selecting alone, with no click on Play, switches a paused preview to the new row.
    window->Rows.Select(1);
    QVERIFY(playing(preview));
    QCOMPARE(preview->PreviewRow(), 1);
    // 0:00:04 is row 1's length, not row 0's 6 s.
    QCOMPARE(preview->lblPTS->text(), QStringLiteral("0:00:04"));
    // Paused again, Play goes on with the same title.
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    const int opened = window->mmoLog->toPlainText().count(QStringLiteral("frame size:"));
    QTest::mouseClick(preview->imgbtnPlay, Qt::LeftButton);
    QVERIFY(playing(preview));
    // An unchanged count of frame size lines means Play resumed the same source without opening it
    // again.
    QCOMPARE(window->mmoLog->toPlainText().count(QStringLiteral("frame size:")), opened);
    // A double click on the first row while the second plays.
    TSourceList* list = window->lvFiles;
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, first.center().y()));
    QVERIFY(playing(preview));
    QCOMPARE(preview->PreviewRow(), 0);
    // Row 0 is playing again, with its 6 s length.
    QCOMPARE(preview->lblPTS->text(), QStringLiteral("0:00:06"));
    // The row's other language: the preview plays it (opened anew).
    QVERIFY(window->cmbAudioLanguage->count() >= 2);
    const int before = window->mmoLog->toPlainText().count(QStringLiteral("frame size:"));
    emit window->cmbAudioLanguage->activated(1);
    // Exactly one more opening: the new audio stream reopens the source once.
    QCOMPARE(window->mmoLog->toPlainText().count(QStringLiteral("frame size:")), before + 1);
    QVERIFY(playing(preview));
    preview->imgbtnStopClick();
    // Stopped, a new selection plays nothing.
    window->Rows.Select(1);
    // After Stop, selecting a row starts nothing.
    QVERIFY(stopped(preview));
}

// The first title of the sample disc has three chapters: Next goes to the next one's start, at the last to
// the end (the title then ends); Previous to the one before, in the first to the start.
void TPreviewPanelTest::previousAndNextStepThroughChapters() {
    TFreshFolders folders;
    auto window = windowWithTheSampleDisc();
    TPreviewPanel* preview = window->PreviewPanel;
    // The chapter start positions of row 0's title, in microseconds like CurrentPosition.
    const std::vector<int64_t> starts = RowChapterStarts(*window->Rows.Record(0));
    QCOMPARE(starts.size(), size_t(3));
    QVERIFY(playRow(*window, 0));
    QTest::mouseClick(preview->imgbtnPause, Qt::LeftButton);
    TVUZivozo& player = preview->VUZivozo;
    // Waits until the position is within 600000 µs (0.6 s) of the given time, either side; true if
    // it gets there before waitMs.
    const auto near = [&](int64_t time) {
        return QTest::qWaitFor(
            [&] {
                return player.CurrentPosition() > time - 600000 && player.CurrentPosition() < time + 600000;
            },
            waitMs);
    };
    // Both chapter buttons work while paused.
    QVERIFY(preview->imgbtnNext->isEnabled() && preview->imgbtnPrevious->isEnabled());
    QTest::mouseClick(preview->imgbtnNext, Qt::LeftButton);
    // If the check fails, it prints where the player actually is.
    QVERIFY2(near(starts[1]), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnNext, Qt::LeftButton);
    QVERIFY2(near(starts[2]), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnPrevious, Qt::LeftButton);
    QVERIFY2(near(starts[1]), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnPrevious, Qt::LeftButton);
    // Previous in the first chapter goes to the title's start.
    QVERIFY2(near(0), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnPrevious, Qt::LeftButton);
    // Pressed again at the start, it stays at 0.
    QVERIFY2(near(0), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnNext, Qt::LeftButton);
    QVERIFY2(near(starts[1]), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnNext, Qt::LeftButton);
    QVERIFY2(near(starts[2]), QByteArray::number(qlonglong(player.CurrentPosition())));
    QTest::mouseClick(preview->imgbtnPlay, Qt::LeftButton);
    // Next in the last chapter jumps to the end, and the playing title then ends by itself.
    QTest::mouseClick(preview->imgbtnNext, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return preview->Stopped(); }, waitMs));
    QVERIFY(stopped(preview));
    // Once stopped, both chapter buttons are disabled.
    QVERIFY(!preview->imgbtnNext->isEnabled() && !preview->imgbtnPrevious->isEnabled());
}

REGISTER_APP_TEST(TPreviewPanelTest);
#include "PreviewPanelTest.moc"
