// The trim dialog on the sample disc: what Ok stores in the row and shows in its "Trim Length" column, Set
// Start at the very start, the caption of a long name, the end of the source, the seek bar's mouse watch,
// a source that cannot be opened, and a trimmed row converted by the batch.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "AVProbe.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PlayerHost.h"
#include "SourceList.h"
#include "TrackBar.h"
#include "TrimWindow.h"
#include "VideoPanel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
constexpr int waitMs = 20000;

QString timeText(int64_t microseconds) {
    return QString::fromStdString(FormatMicroseconds(microseconds));
}

QString trimColumn(int64_t microseconds) {
    return QStringLiteral("   ") + QString::fromStdString(FormatSeconds(microseconds / 1000000));
}

// The main window with the sample disc and its trim dialog.
struct TTrimFixture {
    TFreshFolders Folders;
    std::unique_ptr<TfrmMain> Window = ShownWindowWithDisc(Folders, sampleDisc);

    TfrmTrim& Dialog() const { return Window->TrimDialog(); }
    TlvFilesRecord& Record(int row) const { return *Window->Rows.Record(row); }
    QString Column(int row) const { return QString::fromStdString(Window->Rows.Text(row, TSourceRows::lcTrimLength)); }
    // Shows the dialog (not modal) for the row.
    void Show(int row) const {
        Window->Rows.Select(row);
        Recorder().Clear();
        Dialog().show();
    }
    // Seeks while playing, waits until the position has arrived there and pauses.
    bool PauseAt(int64_t time) const {
        TVUZivozo& player = Dialog().VUZivozo();
        // Paused before the seek: the picture it shows stays, however slow the machine is.
        if (Dialog().imgbtnpause->isEnabled()) QTest::mouseClick(Dialog().imgbtnpause, Qt::LeftButton);
        player.Seek(4, true, time);
        const bool arrived = QTest::qWaitFor(
            [&] { return player.CurrentPosition() >= time && player.CurrentPosition() < time + 500000; },
            waitMs);
        // The position reports still on their way have moved the seek bar.
        TTrackBar* bar = Dialog().trcPreview;
        return arrived && QTest::qWaitFor(
                              [&] {
                                  return bar->value() == bar->maximum() * player.CurrentPosition() /
                                                             Dialog().SourceDuration();
                              },
                              waitMs);
    }
    ~TTrimFixture() { Dialog().hide(); }
};

} // namespace

class TTrimTest : public QObject {
    Q_OBJECT
  private slots:
    void okWithoutChangesKeepsTheWholeSource();
    void endWithinAMillisecondOfTheEndStoresNoLength();
    void setStartAtTheVeryStartDoesNothing();
    void longNameCaption();
    void endOfSourceRewindsAndPauses();
    void seekBarWatchesTheButtonOverIt();
    void failedOpenLeavesTheRowUnchanged();
    void trimmedRowConvertsToItsLength();
    void editMenuOpensTheKeptDialog();
    void anEndBeforeTheStartIsRefused();
    void okStoresWhatTheColumnShows();
    void playsTheRowsSubtitleInTheTitlesShape();
    void helpOpensTheGuide();
};

void TTrimTest::okWithoutChangesKeepsTheWholeSource() {
    TTrimFixture f;
    f.Show(0);
    TfrmTrim& dialog = f.Dialog();
    QVERIFY(dialog.SourceOpened());
    const int64_t duration = dialog.SourceDuration();
    QVERIFY(duration > 5000000);
    QCOMPARE(dialog.edtStart->text(), timeText(0));
    QCOMPARE(dialog.edtTrimLength->text(), timeText(duration));
    QCOMPARE(dialog.lblLength->text(), QStringLiteral("Duration:    ") + timeText(duration));
    QCOMPARE(dialog.trcPreview->SelStart(), 0);
    QCOMPARE(dialog.trcPreview->SelEnd(), dialog.trcPreview->maximum());
    QVERIFY(!dialog.imgbtnPlay->isEnabled());
    QVERIFY(dialog.imgbtnpause->isEnabled());
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(f.Record(0).StartTime, int64_t(0));
    QCOMPARE(f.Record(0).TrimLength, int64_t(0));
    QCOMPARE(f.Column(0), trimColumn(duration));
    QVERIFY(Recorder().Messages.empty());
}

void TTrimTest::endWithinAMillisecondOfTheEndStoresNoLength() {
    TTrimFixture f;
    f.Show(0);
    const int64_t duration = f.Dialog().SourceDuration();
    QTest::mouseClick(f.Dialog().btnCancel, Qt::LeftButton);
    // The row's end lies half a millisecond before the end of the source.
    f.Record(0).TrimLength = duration - 500;
    f.Show(0);
    QCOMPARE(f.Dialog().TrimEnd(), duration - 500);
    QCOMPARE(f.Dialog().edtTrimLength->text(), timeText(duration - 500));
    QTest::mouseClick(f.Dialog().btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(0).StartTime, int64_t(0));
    QCOMPARE(f.Record(0).TrimLength, int64_t(0));
    QCOMPARE(f.Column(0), trimColumn(duration - 500));
}

void TTrimTest::setStartAtTheVeryStartDoesNothing() {
    TTrimFixture f;
    f.Record(0).StartTime = 2000000;
    f.Show(0);
    TfrmTrim& dialog = f.Dialog();
    QCOMPARE(dialog.TrimStart(), int64_t(2000000));
    const int selectionStart = dialog.trcPreview->SelStart();
    QVERIFY(selectionStart > 0);
    // The title's first picture lies after its start, so the player's position is never 0 here; a stopped
    // player has none (-1). Neither is a start.
    dialog.VUZivozo().Stop(true);
    QVERIFY(dialog.VUZivozo().CurrentPosition() <= 0);
    QTest::mouseClick(dialog.btnSetStart, Qt::LeftButton);
    QTest::mouseClick(dialog.btnSetEnd, Qt::LeftButton);
    QCOMPARE(dialog.TrimStart(), int64_t(2000000));
    QCOMPARE(dialog.TrimEnd(), dialog.SourceDuration());
    QCOMPARE(dialog.edtStart->text(), timeText(2000000));
    QCOMPARE(dialog.trcPreview->SelStart(), selectionStart);
}

void TTrimTest::longNameCaption() {
    TTrimFixture f;
    const QString name = QStringLiteral("Title ") + QString(54, QLatin1Char('x')) + QStringLiteral(".vob");
    QCOMPARE(name.size(), 64);
    f.Record(0).SourceName = name.toStdString();
    f.Show(0);
    QCOMPARE(f.Dialog().windowTitle(), QStringLiteral("Trim - ") + name.left(50) + QStringLiteral("...vob"));
    QTest::mouseClick(f.Dialog().btnCancel, Qt::LeftButton);
    f.Record(0).SourceName = std::string(50, 'n');
    f.Show(0);
    QCOMPARE(f.Dialog().windowTitle(), QStringLiteral("Trim - ") + QString(50, QLatin1Char('n')));
}

void TTrimTest::endOfSourceRewindsAndPauses() {
    TTrimFixture f;
    f.Show(1);
    TfrmTrim& dialog = f.Dialog();
    dialog.VUZivozo().Seek(0, false, dialog.SourceDuration() - 800000);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.trcPreview->isEnabled(); }, waitMs));
    // Back at the start, paused. Position reports still on their way from before the end do not move the
    // bar back; the report of the first picture (which lies a little after 0) may move it by a pixel or so.
    QVERIFY(QTest::qWaitFor([&] { return dialog.VUZivozo().Paused(); }, waitMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return dialog.Host().Position() >= 0 && dialog.Host().Position() < 1000000; }, waitMs));
    TTrackBar* bar = dialog.trcPreview;
    QVERIFY2(bar->value() <= bar->maximum() * 500000 / dialog.SourceDuration(),
             QByteArray::number(bar->value()));
    QVERIFY(dialog.imgbtnPlay->isEnabled());
    QVERIFY(!dialog.imgbtnpause->isEnabled());
    QVERIFY2(dialog.lblPTS->text().startsWith(QStringLiteral("Time:    00:00:00.")),
             qPrintable(dialog.lblPTS->text()));
    // The length stays on show, in the same clock.
    QCOMPARE(dialog.lblLength->text(), QStringLiteral("Duration:    ") + timeText(dialog.SourceDuration()));
    QTest::mouseClick(dialog.imgbtnPlay, Qt::LeftButton);
    QVERIFY(dialog.trcPreview->isEnabled());
    QVERIFY(!dialog.VUZivozo().Paused());
}

void TTrimTest::seekBarWatchesTheButtonOverIt() {
    TTrimFixture f;
    f.Show(0);
    TfrmTrim& dialog = f.Dialog();
    TTrackBar* bar = dialog.trcPreview;
    const QPoint onBar(bar->width() / 2, bar->height() / 2);
    // Pressed over the bar, released elsewhere (the bar holds the mouse): position reports leave the bar
    // alone.
    QTest::mousePress(bar, Qt::LeftButton, {}, onBar);
    QVERIFY(dialog.SeekDragging());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, -40));
    const int held = bar->value();
    QTest::qWait(700);
    QVERIFY(dialog.SeekDragging());
    QCOMPARE(bar->value(), held);
    // Released over the bar: the player seeks there and reports move the bar again.
    QTest::mousePress(bar, Qt::LeftButton, {}, onBar);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, onBar);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.SeekDragging(); }, waitMs));
    QVERIFY(QTest::qWaitFor([&] { return dialog.VUZivozo().CurrentPosition() > dialog.SourceDuration() / 3; },
                            waitMs));
}

void TTrimTest::failedOpenLeavesTheRowUnchanged() {
    TTrimFixture f;
    // An earlier use on another row leaves its values in the dialog.
    f.Record(1).StartTime = 1000000;
    f.Record(1).TrimLength = 2000000;
    f.Show(1);
    QTest::mouseClick(f.Dialog().btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(1).StartTime, int64_t(1000000));
    QCOMPARE(f.Record(1).TrimLength, int64_t(2000000));

    const std::string disc = f.Window->DriveRoot();
    const QString column = f.Column(0);
    f.Window->SetDriveRoot(f.Folders.Home().toStdString() + "/no disc here");
    f.Show(0);
    f.Window->SetDriveRoot(disc);
    QVERIFY(!f.Dialog().SourceOpened());
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QVERIFY2(Recorder().Messages[0].Text.starts_with("The source cannot be played: "),
             Recorder().Messages[0].Text.c_str());
    QVERIFY(Recorder().Messages[0].Text.find("no disc here") != std::string::npos);
    QCOMPARE(f.Dialog().windowTitle(), QStringLiteral("Trim"));
    QVERIFY(f.Dialog().edtStart->text().isEmpty());
    QTest::mouseClick(f.Dialog().btnOk, Qt::LeftButton);
    QVERIFY(!f.Dialog().isVisible());
    QCOMPARE(f.Record(0).StartTime, int64_t(0));
    QCOMPARE(f.Record(0).TrimLength, int64_t(0));
    QCOMPARE(f.Column(0), column);
}

void TTrimTest::trimmedRowConvertsToItsLength() {
    TTrimFixture f;
    TIniFile(f.Folders.SettingsFile()).WriteInteger("settings", "FormatCode", 103);
    f.Show(0);
    TfrmTrim& dialog = f.Dialog();
    QVERIFY(f.PauseAt(1500000));
    QTest::mouseClick(dialog.btnSetStart, Qt::LeftButton);
    QTest::mouseClick(dialog.imgbtnPlay, Qt::LeftButton);
    QVERIFY(f.PauseAt(4500000));
    QTest::mouseClick(dialog.btnSetEnd, Qt::LeftButton);
    const int64_t start = dialog.TrimStart();
    const int64_t length = dialog.TrimEnd() - start;
    QVERIFY(start > 1000000 && start < 2000000);
    QVERIFY(length > 2500000 && length < 3500000);
    QVERIFY(dialog.trcPreview->SelStart() > 0);
    QVERIFY(dialog.trcPreview->SelEnd() > dialog.trcPreview->SelStart());
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(0).StartTime, start);
    QCOMPARE(f.Record(0).TrimLength, length);
    QCOMPARE(f.Column(0), trimColumn(length));

    f.Window->Rows.SetChecked(1, false);
    QVERIFY(RunBatch(*f.Window, 0));
    TAVProbe probe;
    QVERIFY(probe.LoadFile((f.Folders.Home() + QStringLiteral("/out/DVD Title 1_(new).mp4")).toStdString()));
    TFileStreamInfo info;
    QVERIFY(probe.GetFileStreamInfo(info));
    QVERIFY2(std::abs(info.Duration - length) < 200000,
             QByteArray::number(qlonglong(info.Duration)) + " for " + QByteArray::number(qlonglong(length)));
}

void TTrimTest::editMenuOpensTheKeptDialog() {
    TTrimFixture f;
    f.Window->Rows.Select(1);
    TfrmTrim* shown = nullptr;
    bool opened = false;
    for (int use = 0; use < 2; ++use) {
        QTimer::singleShot(0, [&] {
            shown = dynamic_cast<TfrmTrim*>(QApplication::activeModalWidget());
            opened = shown && shown->SourceOpened();
            if (shown) QTest::mouseClick(shown->btnCancel, Qt::LeftButton);
        });
        f.Window->mnuTrim->trigger();
        QCOMPARE(shown, &f.Dialog());
        QVERIFY(opened);
        QVERIFY(!shown->isVisible());
    }
}

// Set Start near 3 s, then Set End at 1 s (where a title that played to its end and rewound stands): the
// end is refused with the reason and Ok converts from the start to the end of the title, as the column says.
// A start after the end is refused the same way.
void TTrimTest::anEndBeforeTheStartIsRefused() {
    TTrimFixture f;
    f.Show(0);
    TfrmTrim& dialog = f.Dialog();
    const int64_t duration = dialog.SourceDuration();
    QVERIFY(f.PauseAt(3000000));
    QTest::mouseClick(dialog.btnSetStart, Qt::LeftButton);
    const int64_t start = dialog.TrimStart();
    QVERIFY(start >= 3000000);
    QVERIFY(f.PauseAt(1000000));
    QTest::mouseClick(dialog.btnSetEnd, Qt::LeftButton);
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QVERIFY2(Recorder().Messages[0].Text.starts_with("The end cannot be set at 00:00:01.") &&
                 Recorder().Messages[0].Text.find("must come after the start, " + FormatMicroseconds(start)) !=
                     std::string::npos,
             Recorder().Messages[0].Text.c_str());
    QCOMPARE(dialog.TrimEnd(), duration);
    QCOMPARE(dialog.edtTrimLength->text(), timeText(duration));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(0).StartTime, start);
    QCOMPARE(f.Record(0).TrimLength, int64_t(0));
    QCOMPARE(f.Column(0), trimColumn(duration - start));

    f.Record(0).StartTime = 0;
    f.Show(0);
    QVERIFY(f.PauseAt(2000000));
    QTest::mouseClick(dialog.btnSetEnd, Qt::LeftButton);
    const int64_t end = dialog.TrimEnd();
    QVERIFY(end >= 2000000 && end < duration);
    QVERIFY(f.PauseAt(4000000));
    QTest::mouseClick(dialog.btnSetStart, Qt::LeftButton);
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QVERIFY2(Recorder().Messages[0].Text.starts_with("The start cannot be set at 00:00:04."),
             Recorder().Messages[0].Text.c_str());
    QCOMPARE(dialog.TrimStart(), int64_t(0));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(0).StartTime, int64_t(0));
    QCOMPARE(f.Record(0).TrimLength, end);
    QCOMPARE(f.Column(0), trimColumn(end));
}

// A row whose stored end lies beyond its title: Ok keeps the start and converts to the title's end, and the
// column shows that length, not the whole title's.
void TTrimTest::okStoresWhatTheColumnShows() {
    TTrimFixture f;
    f.Record(0).StartTime = 4000000;
    f.Record(0).TrimLength = 10000000;
    f.Show(0);
    const int64_t duration = f.Dialog().SourceDuration();
    QTest::mouseClick(f.Dialog().btnOk, Qt::LeftButton);
    QCOMPARE(f.Record(0).StartTime, int64_t(4000000));
    QCOMPARE(f.Record(0).TrimLength, int64_t(0));
    QCOMPARE(f.Column(0), trimColumn(duration - 4000000));
}

// The dialog plays what will be converted: the row's subtitle (on this disc stream 0x22 is a cyan bar at
// (460, 390)-(660, 430) of 720 x 480 from 1 s to 4 s, stream 0x20 a white one at x = 260), in the title's
// 4:3 shape, not the 3:2 of its stored pictures.
void TTrimTest::playsTheRowsSubtitleInTheTitlesShape() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, std::string(QUINTOR_TEST_DVDS_DIR) + "/multi");
    TlvFilesRecord& record = *window->Rows.Record(0);
    record.SubtitleStreamId = 0x22;
    window->Rows.Select(0);
    TfrmTrim& dialog = window->TrimDialog();
    dialog.show();
    QVERIFY(dialog.SourceOpened());
    // Played into the bar's time (a seek past its start would not read the subpicture that began before).
    TVideoPanel* panel = dialog.imgPreview;
    QVERIFY(QTest::qWaitFor([&] { return dialog.VUZivozo().CurrentPosition() >= 2000000; }, waitMs));
    if (dialog.imgbtnpause->isEnabled()) QTest::mouseClick(dialog.imgbtnpause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return panel->PicturesDrawn() > 0; }, waitMs));
    const QRect picture = panel->PictureRect();
    QVERIFY2(std::abs(double(picture.width()) / picture.height() - 4.0 / 3) < 0.02,
             qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    const auto meanColour = [&](const QImage& shown, int left) {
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
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    QColor cyan;
    QVERIFY(QTest::qWaitFor(
        [&] {
            cyan = meanColour(panel->Shown(), 460);
            return cyan.red() < 80 && cyan.green() > 200 && cyan.blue() > 200;
        },
        waitMs));
    const QColor elsewhere = meanColour(panel->Shown(), 260);
    QVERIFY2(elsewhere.red() < 200 || elsewhere.green() < 200 || elsewhere.blue() < 200,
             qPrintable(elsewhere.name()));
    dialog.hide();
}

void TTrimTest::helpOpensTheGuide() {
    TTrimFixture f;
    f.Show(0);
    QTest::mouseClick(f.Dialog().btnHelp, Qt::LeftButton);
    QCOMPARE(Recorder().Opened.size(), size_t(1));
    QVERIFY2(Recorder().Opened[0].ends_with("/guide/index.html"), Recorder().Opened[0].c_str());
}

REGISTER_APP_TEST(TTrimTest);
#include "TrimTest.moc"
