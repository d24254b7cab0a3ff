// The crop dialog: its arithmetic as tables, and the dialog on the sample disc: the picture and the tracker
// at show, the spin edits' rules, a drag past the picture's edge, what Ok stores, a source that cannot be
// opened, and a cropped row converted by the batch compared edge by edge with the source's test pattern; on
// the crop disc, Detect and the margins a row without a crop opens with, against "convert --crop auto".
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "AVProbe.h"
#include "CropGeometry.h"
#include "CropWindow.h"
#include "FormatProfile.h"
#include "FrameSampler.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "Programs.h"
#include "RectTracker.h"
#include "PlayerHost.h"
#include "SourceList.h"
#include "TrackBar.h"
#include "VideoPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
constexpr int waitMs = 20000;
// Detection decodes pictures across the whole title: slow in a sanitizer build on a busy machine.
constexpr int detectionWaitMs = 180000;
constexpr int palRow = 1; // 720 x 576, SMPTE bars

struct TCropFixture {
    explicit TCropFixture(const std::string& disc = sampleDisc)
        : Window(ShownWindowWithDisc(Folders, disc)) {}
    TFreshFolders Folders;
    std::unique_ptr<TfrmMain> Window;
    std::unique_ptr<TfrmCrop> Dialog;

    TlvFilesRecord& Record(int row) const { return *Window->Rows.Record(row); }
    // A new dialog shown (not modal) for the row, the black bars of a row without a crop found.
    TfrmCrop& Show(int row) {
        Dialog.reset();
        Window->Rows.Select(row);
        Recorder().Clear();
        Dialog = std::make_unique<TfrmCrop>(Window->Rows, Window->DriveRoot(), Window.get());
        Dialog->show();
        WaitForDetection();
        return *Dialog;
    }
    void WaitForDetection() const {
        QVERIFY(QTest::qWaitFor([this] { return !Dialog->Detecting(); }, detectionWaitMs));
    }
    // A picture area of the size at the fitted area's corner.
    void SetPictureSize(int width, int height) const {
        Dialog->SetPictureArea(QRect(Dialog->PictureArea().topLeft(), QSize(width, height)));
    }
    void SetMargins(int up, int left, int down, int right) const {
        Dialog->spedUp->setValue(up);
        Dialog->spedLeft->setValue(left);
        Dialog->spedDown->setValue(down);
        Dialog->spedRight->setValue(right);
    }
    QList<int> Margins() const {
        return {Dialog->spedUp->value(), Dialog->spedLeft->value(), Dialog->spedDown->value(),
                Dialog->spedRight->value()};
    }
};

// Where the mean colour changes across a line of columns or rows: the centre of each run where the colours
// two pixels to either side differ by more than a threshold, as a boundary between two pixels (pixel k
// spans [k, k + 1)).
std::vector<double> edgesOf(const std::vector<std::array<double, 3>>& means) {
    constexpr double threshold = 80;
    std::vector<double> edges;
    double weight = 0, moment = 0;
    for (size_t i = 2; i + 2 <= means.size(); ++i) {
        double step = 0;
        if (i + 2 < means.size())
            for (int c = 0; c < 3; ++c)
                step = std::max(step, std::abs(means[i + 2][c] - means[i - 2][c]));
        if (step > threshold) {
            weight += step;
            moment += step * i;
        } else if (weight > 0) {
            edges.push_back(moment / weight + 0.5);
            weight = moment = 0;
        }
    }
    return edges;
}

// One region per column of a horizontal band and one per row of a vertical band.
std::vector<TRegion> profileRegions(int width, int height) {
    std::vector<TRegion> regions;
    for (int x = 0; x < width; ++x)
        regions.push_back({double(x) / width, 0.15, double(x + 1) / width, 0.55});
    for (int y = 0; y < height; ++y)
        regions.push_back({0.47, double(y) / height, 0.53, double(y + 1) / height});
    return regions;
}

struct TEdges {
    std::vector<double> Columns, Rows;
};

// The edges of the middle frame of a video file of that size.
TEdges middleFrameEdges(const std::string& file, int width, int height) {
    const TSampledFile sampled = SampleFrames(file, profileRegions(width, height));
    if (sampled.Frames.empty() || sampled.Width != width || sampled.Height != height) return {};
    const auto& means = sampled.Frames[sampled.Frames.size() / 2].Means;
    return {edgesOf({means.begin(), means.begin() + width}), edgesOf({means.begin() + width, means.end()})};
}

// Where the source's edges inside the kept span [cut, size - cutEnd) land in an output of outSize pixels.
std::vector<double> keptEdges(const std::vector<double>& source, int size, int cut, int cutEnd, int outSize) {
    std::vector<double> kept;
    for (double edge : source)
        if (edge > cut + 4 && edge < size - cutEnd - 4)
            kept.push_back((edge - cut) * outSize / (size - cut - cutEnd));
    return kept;
}

QByteArray listText(const std::vector<double>& values) {
    QByteArray text;
    for (double value : values)
        text += QByteArray::number(value, 'f', 1) + ' ';
    return text;
}

// The format's user section as the settings dialog saves the profile's default items, with the zoom mode
// "full": the whole cropped picture stretched over the output frame, so that positions map linearly.
void saveFullScreenFormat(const std::string& settingsFile, int code) {
    const TIniFile profile(GlobalObject->ProfileFile());
    TIniFile settings(settingsFile);
    for (int list = 0; list < plCount; ++list) {
        const char* key = ProfileListKeys(TProfileList(list)).ValueKey;
        if (const std::optional<std::string> value = ProfileDefaultValue(profile, code, key))
            settings.WriteString(FormatSection(code), key, *value);
    }
    settings.WriteString(FormatSection(code), "parazoom", "full");
    settings.WriteInteger("settings", "FormatCode", code);
}

bool sameEdges(const std::vector<double>& measured, const std::vector<double>& expected) {
    if (measured.size() != expected.size()) return false;
    for (size_t i = 0; i < measured.size(); ++i)
        if (std::abs(measured[i] - expected[i]) > 3) return false;
    return true;
}

} // namespace

class TCropTest : public QObject {
    Q_OBJECT
  private slots:
    void sourceCropMargin_data();
    void sourceCropMargin();
    void fitFrame_data();
    void fitFrame();
    void previewCropMargin_data();
    void previewCropMargin();
    void showsThePictureWithTheRowsMargins();
    void okStoresEvenSourcePixels();
    void spinEditsStopAtTenPixels();
    void dragPastTheRightEdge();
    void zoomModeAfterOk_data();
    void zoomModeAfterOk();
    void failedOpenLeavesTheRowUnchanged();
    void croppedRowConvertsToTheCroppedPicture();
    void editMenuOpensANewDialogEachTime();
    void detectFindsTheBarsAsConvertDoes();
    void namesTheTitleAndHelpOpensTheGuide();
    void detectionAndPlayerNeverReadTheDiscAtOnce();
};

void TCropTest::sourceCropMargin_data() {
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<int>("pictureSize");
    QTest::addColumn<int>("stored");
    QTest::newRow("720x576 top: 28.8") << 10 << 576 << 200 << 28;
    QTest::newRow("720x576 left: 16.8") << 7 << 720 << 300 << 16;
    QTest::newRow("odd 29.4") << 10 << 294 << 100 << 28;
    QTest::newRow("half to even 2.5") << 5 << 100 << 200 << 2;
    QTest::newRow("half to even 3.5") << 7 << 100 << 200 << 4;
    QTest::newRow("same sizes, odd") << 13 << 300 << 300 << 12;
    QTest::newRow("no picture") << 13 << 300 << 0 << 0;
}

void TCropTest::sourceCropMargin() {
    QFETCH(int, margin);
    QFETCH(int, sourceSize);
    QFETCH(int, pictureSize);
    QFETCH(int, stored);
    QCOMPARE(SourceCropMargin(margin, sourceSize, pictureSize), stored);
}

void TCropTest::previewCropMargin_data() {
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<int>("pictureSize");
    QTest::addColumn<int>("shown");
    QTest::newRow("720x576 top 28 in 200") << 28 << 576 << 200 << 10;
    QTest::newRow("720x576 left 16 in 300") << 16 << 720 << 300 << 7;
    QTest::newRow("half to even 2.5") << 5 << 200 << 100 << 2;
    QTest::newRow("same sizes, odd") << 13 << 300 << 300 << 13;
    QTest::newRow("no source size") << 13 << 0 << 300 << 0;
}

void TCropTest::previewCropMargin() {
    QFETCH(int, margin);
    QFETCH(int, sourceSize);
    QFETCH(int, pictureSize);
    QFETCH(int, shown);
    QCOMPARE(PreviewCropMargin(margin, sourceSize, pictureSize), shown);
}

void TCropTest::fitFrame_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("NTSC: full width") << QSize(720, 480) << QRect(8, 8, 370, 253) << QRect(8, 11, 370, 247);
    QTest::newRow("PAL: full height") << QSize(720, 576) << QRect(8, 8, 370, 253) << QRect(35, 8, 316, 253);
    QTest::newRow("same shape") << QSize(740, 506) << QRect(0, 0, 370, 253) << QRect(0, 0, 370, 253);
    QTest::newRow("no width") << QSize(0, 576) << QRect(8, 8, 370, 253) << QRect();
}

void TCropTest::fitFrame() {
    QFETCH(QSize, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(FitFrame(frame.width(), frame.height(), area), fitted);
}

void TCropTest::showsThePictureWithTheRowsMargins() {
    TCropFixture f;
    TlvFilesRecord& row = f.Record(palRow);
    row.CropTop = 12;
    row.CropLeft = 14;
    row.CropBottom = 16;
    row.CropRight = 20;
    const QString name = QStringLiteral("Title ") + QString(54, QLatin1Char('x')) + QStringLiteral(".vob");
    row.SourceName = name.toStdString();
    TfrmCrop& dialog = f.Show(palRow);
    QVERIFY(dialog.SourceOpened());
    QCOMPARE(dialog.SourceWidth(), 720);
    QCOMPARE(dialog.SourceHeight(), 576);
    // The title's shape on screen (16:9), not its stored one (5:4).
    const QRect area = FitFrame(1024, 576, dialog.imgPreview->geometry()).adjusted(1, 1, -1, -1);
    QCOMPARE(dialog.PictureArea(), area);
    // The spin edits show the title's pixels; the tracker sits on them in the preview's.
    const auto shown = [](int margin, int source, int picture) {
        return PreviewCropMargin(margin, source, picture);
    };
    QCOMPARE(dialog.RectTracker->geometry(),
             area.adjusted(shown(14, 720, area.width()), shown(12, 576, area.height()),
                           -shown(20, 720, area.width()), -shown(16, 576, area.height())));
    QCOMPARE(f.Margins(), (QList<int>{12, 14, 16, 20}));
    QCOMPARE(dialog.spedUp->text(), QStringLiteral("12 px"));
    QVERIFY(dialog.btnDetect->isEnabled());
    QVERIFY(dialog.RectTracker->isVisible());
    QVERIFY(dialog.btnOk->isEnabled());
    QVERIFY(!dialog.cmbZoom->isVisible());
    QCOMPARE(dialog.lblSourceName->text(), name.left(44) + QStringLiteral("...vob"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Crop - ") + name.left(50) + QStringLiteral("...vob"));
    // Time and length in one clock.
    QCOMPARE(dialog.lblLength->text(), QString::fromStdString(FormatMicroseconds(dialog.SourceDuration())));
    QVERIFY(!dialog.imgbtnPlay->isEnabled());
    QVERIFY(dialog.imgbtnpause->isEnabled());
    // The player shows its pictures in the panel, over the sky blue, where the tracker's area lies.
    TVideoPanel* panel = dialog.imgPreview;
    QVERIFY(QTest::qWaitFor([&] { return panel->PicturesDrawn() > 0; }, waitMs));
    const QRect picture = panel->PictureRect().translated(panel->pos());
    for (const int edge : {picture.left() - area.left(), picture.top() - area.top(),
                           picture.right() - area.right(), picture.bottom() - area.bottom()})
        QVERIFY2(std::abs(edge) <= 2, qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                     .arg(picture.x())
                                                     .arg(picture.y())
                                                     .arg(picture.width())
                                                     .arg(picture.height())));
    QVERIFY(panel->Shown().pixelColor(area.center() - panel->pos()) != QColor(166, 202, 240));
    QCOMPARE(panel->Shown().pixelColor(2, 2), QColor(166, 202, 240));
    // Closing stops the player.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QVERIFY(dialog.VUZivozo().Paused());
    QVERIFY(dialog.VUZivozo().FileName().empty() || !dialog.Host().Opened());
    QCOMPARE(row.CropTop, 12);
    QCOMPARE(row.CropEditTop, 0);
}

void TCropTest::okStoresEvenSourcePixels() {
    TCropFixture f;
    TfrmCrop& dialog = f.Show(palRow);
    f.SetPictureSize(300, 200);
    f.SetMargins(28, 16, 0, 0);
    QCOMPARE(dialog.RectTracker->geometry(),
             QRect(dialog.PictureArea().topLeft() + QPoint(7, 10), QSize(293, 190)));
    // An odd margin is stored one pixel smaller.
    dialog.spedDown->setValue(9);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    const TlvFilesRecord& row = f.Record(palRow);
    QCOMPARE(row.CropEditTop, 10);
    QCOMPARE(row.CropEditLeft, 7);
    QCOMPARE(row.CropTop, 28);
    QCOMPARE(row.CropLeft, 16);
    QCOMPARE(row.CropBottom, 8);
    QCOMPARE(row.CropRight, 0);
}

void TCropTest::spinEditsStopAtTenPixels() {
    TCropFixture f;
    TfrmCrop& dialog = f.Show(palRow);
    f.SetPictureSize(300, 200);
    // A negative margin becomes 0.
    dialog.spedUp->setValue(-3);
    QCOMPARE(dialog.spedUp->value(), 0);
    // 546 and 696 of the title's pixels are 190 and 290 of the picture's.
    f.SetMargins(546, 0, 0, 696);
    QCOMPARE(dialog.RectTracker->size(), QSize(10, 10));
    const QRect tracker = dialog.RectTracker->geometry();
    // Stepping further in is undone at once; stepping out still works.
    dialog.spedDown->stepUp();
    QCOMPARE(dialog.spedDown->value(), 0);
    dialog.spedLeft->stepUp();
    QCOMPARE(dialog.spedLeft->value(), 0);
    QCOMPARE(dialog.RectTracker->geometry(), tracker);
    dialog.spedUp->stepDown();
    QCOMPARE(dialog.spedUp->value(), 544);
    QCOMPARE(dialog.RectTracker->height(), 11);
}

void TCropTest::dragPastTheRightEdge() {
    TCropFixture f;
    TfrmCrop& dialog = f.Show(palRow);
    f.SetPictureSize(300, 200);
    f.SetMargins(28, 48, 28, 48); // 10, 20, 10, 20 of the picture's pixels
    TRectTracker* tracker = dialog.RectTracker;
    const QPoint grab(10, tracker->height() / 2);
    // A drag inside the picture moves the margins with it.
    QTest::mousePress(tracker, Qt::LeftButton, {}, grab);
    QTest::mouseMove(tracker, grab + QPoint(10, 0));
    QTest::mouseRelease(tracker, Qt::LeftButton, {}, grab + QPoint(10, 0));
    // 10, 30, 10, 10 of the picture's pixels, in the title's.
    QCOMPARE(f.Margins(), (QList<int>{28, 72, 28, 24}));
    // Past the right edge: the left edge goes back where the drag started, the right one to the picture's.
    QTest::mousePress(tracker, Qt::LeftButton, {}, grab);
    QTest::mouseMove(tracker, grab + QPoint(60, 0));
    QTest::mouseRelease(tracker, Qt::LeftButton, {}, grab + QPoint(60, 0));
    QCOMPARE(f.Margins(), (QList<int>{28, 72, 28, 0}));
    QCOMPARE(tracker->geometry(), dialog.PictureArea().adjusted(30, 10, 0, -10));
}

void TCropTest::zoomModeAfterOk_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("afterOk");
    QTest::newRow("lbox kept") << QStringLiteral("lbox") << 1 << QStringLiteral("lbox");
    QTest::newRow("full kept") << QStringLiteral("full") << 0 << QStringLiteral("full");
    QTest::newRow("empty set") << QString() << 0 << QStringLiteral("full");
    QTest::newRow("pan set") << QStringLiteral("pan") << 0 << QStringLiteral("full");
    QTest::newRow("orig kept") << QStringLiteral("orig") << -1 << QStringLiteral("orig");
    QTest::newRow("cent kept") << QStringLiteral("cent") << -1 << QStringLiteral("cent");
}

void TCropTest::zoomModeAfterOk() {
    QFETCH(QString, stored);
    QFETCH(int, item);
    QFETCH(QString, afterOk);
    TCropFixture f;
    f.Record(0).ZoomMode = stored.toStdString();
    TfrmCrop& dialog = f.Show(0);
    QCOMPARE(dialog.cmbZoom->currentIndex(), item);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(f.Record(0).ZoomMode), afterOk);
}

void TCropTest::failedOpenLeavesTheRowUnchanged() {
    TCropFixture f;
    TlvFilesRecord& row = f.Record(0);
    row.CropEditTop = row.CropEditLeft = row.CropEditBottom = row.CropEditRight = 9;
    row.CropTop = row.CropLeft = row.CropBottom = row.CropRight = 20;
    row.ZoomMode = "pan";
    f.Window->SetDriveRoot(f.Folders.Home().toStdString() + "/no disc here");
    TfrmCrop& dialog = f.Show(0);
    QVERIFY(!dialog.SourceOpened());
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QVERIFY(Recorder().Messages[0].Text.starts_with("The source cannot be played: "));
    QVERIFY(!dialog.imgbtnPlay->isEnabled());
    QVERIFY(!dialog.imgbtnpause->isEnabled());
    QVERIFY(!dialog.RectTracker->isVisible());
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(row.CropEditTop, 9);
    QCOMPARE(row.CropEditRight, 9);
    QCOMPARE(row.CropTop, 20);
    QCOMPARE(row.CropRight, 20);
    QCOMPARE(row.ZoomMode, std::string("pan"));
}

void TCropTest::croppedRowConvertsToTheCroppedPicture() {
    TCropFixture f;
    saveFullScreenFormat(f.Folders.SettingsFile(), 103);
    TfrmCrop& dialog = f.Show(palRow);
    f.SetMargins(54, 82, 36, 68);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    const TlvFilesRecord& row = f.Record(palRow);
    QVERIFY(row.CropTop > 40 && row.CropLeft > 70 && row.CropBottom > 30 && row.CropRight > 60);
    for (int32_t crop : {row.CropTop, row.CropLeft, row.CropBottom, row.CropRight})
        QCOMPARE(crop % 2, 0);

    f.Window->Rows.SetChecked(0, false);
    QVERIFY(RunBatch(*f.Window, palRow));
    const std::string output =
        (f.Folders.Home() + QStringLiteral("/out/DVD Title 2_(new).mp4")).toStdString();
    TAVProbe probe;
    QVERIFY(probe.LoadFile(output));
    TVideoStreamInfo video;
    QVERIFY(probe.GetVideoStreamInfo(-1, video));
    probe.CloseFile();

    const TEdges source = middleFrameEdges(sampleDisc + "/VIDEO_TS/VTS_02_1.VOB", 720, 576);
    const TEdges cropped = middleFrameEdges(output, video.Width, video.Height);
    const std::vector<double> columns =
        keptEdges(source.Columns, 720, row.CropLeft, row.CropRight, video.Width);
    const std::vector<double> rows = keptEdges(source.Rows, 576, row.CropTop, row.CropBottom, video.Height);
    QVERIFY2(columns.size() >= 3, "source columns " + listText(source.Columns));
    QVERIFY2(!rows.empty(), "source rows " + listText(source.Rows));
    QVERIFY2(sameEdges(cropped.Columns, columns),
             "columns " + listText(cropped.Columns) + "expected " + listText(columns));
    QVERIFY2(sameEdges(cropped.Rows, rows), "rows " + listText(cropped.Rows) + "expected " + listText(rows));
}

void TCropTest::editMenuOpensANewDialogEachTime() {
    TCropFixture f;
    f.Window->Rows.Select(palRow);
    std::vector<TfrmCrop*> shown;
    for (int use = 0; use < 2; ++use) {
        QTimer::singleShot(0, [&] {
            auto* crop = dynamic_cast<TfrmCrop*>(QApplication::activeModalWidget());
            shown.push_back(crop);
            if (crop) {
                // The title plays once its black bars are found.
                QVERIFY(QTest::qWaitFor([crop] { return !crop->Detecting(); }, detectionWaitMs));
                QVERIFY(crop->SourceOpened());
                QTest::mouseClick(crop->btnCancel, Qt::LeftButton);
            }
        });
        f.Window->mnuCrop->trigger();
        QCOMPARE(shown.size(), size_t(use + 1));
        QVERIFY(shown.back());
        // Closed and gone.
        const QList<QDialog*> dialogs = f.Window->findChildren<QDialog*>();
        QVERIFY(std::none_of(dialogs.begin(), dialogs.end(),
                             [](QDialog* dialog) { return dynamic_cast<TfrmCrop*>(dialog) != nullptr; }));
    }
}

// On the crop disc: a row without a crop opens with its title's bars, Detect finds them again after a reset,
// and they are the ones "convert --crop auto" prints and cuts for the title; Ok stores them.
void TCropTest::detectFindsTheBarsAsConvertDoes() {
    TCropFixture f(QUINTOR_CROP_DVD_DIR);
    const TFreshFolders& folders = f.Folders;
    const struct {
        int Row;
        QList<int> Bars; // up, left, down, right
    } titles[] = {{0, {70, 0, 70, 0}}, {1, {0, 90, 0, 90}}, {2, {0, 0, 0, 0}}};
    for (const auto& title : titles) {
        TfrmCrop& dialog = f.Show(title.Row);
        QVERIFY(dialog.SourceOpened());
        QCOMPARE(f.Margins(), title.Bars);
        QTest::mouseClick(dialog.btnReset, Qt::LeftButton);
        QCOMPARE(f.Margins(), (QList<int>{0, 0, 0, 0}));
        QTest::mouseClick(dialog.btnDetect, Qt::LeftButton);
        f.WaitForDetection();
        QCOMPARE(f.Margins(), title.Bars);

        const QString home = folders.Home();
        const TProgramResult convert =
            RunProgram("env HOME=" + Quoted(home.toStdString()) + " XDG_CONFIG_HOME=" +
                       Quoted(folders.Config().toStdString()) + " " + Quoted(QUINTOR_CLI) + " convert " +
                       Quoted(QUINTOR_CROP_DVD_DIR) + " --titles " + std::to_string(title.Row + 1) +
                       " --crop auto --length 0.5 --out " + Quoted((home + "/cli").toStdString()));
        QCOMPARE(convert.ExitCode, 0);
        const QList<int>& m = title.Bars;
        const std::string printed = "DVD Title " + std::to_string(title.Row + 1) + ": crop " +
                                    std::to_string(m[0]) + "," + std::to_string(m[1]) + "," +
                                    std::to_string(m[2]) + "," + std::to_string(m[3]) + "\n";
        QVERIFY2(convert.Out.find(printed) != std::string::npos, convert.Out.c_str());

        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        const TlvFilesRecord& row = f.Record(title.Row);
        QCOMPARE((QList<int>{row.CropTop, row.CropLeft, row.CropBottom, row.CropRight}), title.Bars);
    }
}

// An imported title is named under "Source File:" and in the caption; Help opens the local guide.
void TCropTest::namesTheTitleAndHelpOpensTheGuide() {
    TCropFixture f;
    TfrmCrop& dialog = f.Show(palRow);
    QCOMPARE(dialog.lblSourceName->text(), QStringLiteral("DVD Title 2"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Crop - DVD Title 2"));
    QTest::mouseClick(dialog.btnHelp, Qt::LeftButton);
    QCOMPARE(Recorder().Opened.size(), size_t(1));
    QVERIFY2(Recorder().Opened[0].ends_with("/guide/index.html"), Recorder().Opened[0].c_str());
}

// The player and the detection never read the disc at once: at show the title plays once its bars are
// found; Detect stops it and it plays on afterwards where it was, paused or playing as it was.
void TCropTest::detectionAndPlayerNeverReadTheDiscAtOnce() {
    TCropFixture f(QUINTOR_CROP_DVD_DIR);
    f.Window->Rows.Select(0);
    f.Dialog = std::make_unique<TfrmCrop>(f.Window->Rows, f.Window->DriveRoot(), f.Window.get());
    TfrmCrop& dialog = *f.Dialog;
    dialog.show();
    QVERIFY(dialog.Detecting());
    QVERIFY(!dialog.Host().Opened());
    f.WaitForDetection();
    QVERIFY(dialog.SourceOpened());
    QCOMPARE(dialog.Host().Transport(), TPlayerHost::htPlaying);

    for (const bool paused : {false, true}) {
        QVERIFY(QTest::qWaitFor([&] { return dialog.Host().Position() > 1500000; }, waitMs));
        // The seek bar's thumb follows the title.
        QVERIFY(QTest::qWaitFor([&] { return dialog.trcPreview->value() > 0; }, waitMs));
        if (paused) QTest::mouseClick(dialog.imgbtnpause, Qt::LeftButton);
        const int64_t before = dialog.Host().Position();
        QTest::mouseClick(dialog.btnDetect, Qt::LeftButton);
        QVERIFY(dialog.Detecting());
        QVERIFY(!dialog.Host().Opened());
        f.WaitForDetection();
        QVERIFY(dialog.SourceOpened());
        QCOMPARE(dialog.Host().Transport(), paused ? TPlayerHost::htPaused : TPlayerHost::htPlaying);
        QCOMPARE(dialog.imgbtnPlay->isEnabled(), paused);
        QVERIFY(QTest::qWaitFor([&] { return dialog.Host().Position() >= before - 500000; }, waitMs));
        QCOMPARE(f.Margins(), (QList<int>{70, 0, 70, 0}));
    }
}

REGISTER_APP_TEST(TCropTest);
#include "CropTest.moc"
