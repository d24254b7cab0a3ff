// A batch of a row with a text mark (seconds 1 to 2) and a picture mark (seconds 3 to 5): the converted
// pictures carry each mark in its seconds only, compared region by region with the same title converted
// without marks.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "BatchController.h"
#include "FrameSampler.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "TextRenderer.h"
#include "WaterMarkForm.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
const std::string pictures = QUINTOR_PICTURE_MEDIA_DIR "/";
constexpr int frameWidth = 720, frameHeight = 480; // the sample disc's first title

// The inner half of a rectangle of source pixels, as fractions of the frame.
TRegion innerRegion(int x, int y, int w, int h) {
    return {(x + w / 4.0) / frameWidth, (y + h / 4.0) / frameHeight, (x + w * 3 / 4.0) / frameWidth,
            (y + h * 3 / 4.0) / frameHeight};
}

std::shared_ptr<TWmRec> textMark() {
    auto mark = std::make_shared<TWmRec>();
    mark->Kind = wkText;
    mark->MarkText = "MARK";
    mark->MarkFont.Name = "DejaVu Sans";
    mark->MarkFont.Size = 40;
    mark->MarkFont.Color = {0, 0, 0};
    TTextRenderer renderer;
    const TTextMask mask = renderer.Render(mark->MarkText, mark->MarkFont);
    mark->TextX = 60;
    mark->TextY = 60;
    mark->TextW = mask.Width;
    mark->TextH = mask.Height;
    mark->HasBackColor = true;
    mark->BackColor = {255, 255, 255};
    mark->TextOpacity = 255;
    mark->StartSec = 1;
    mark->EndSec = 2;
    return mark;
}

std::shared_ptr<TWmRec> pictureMark() {
    auto mark = std::make_shared<TWmRec>();
    mark->Kind = wkImage;
    mark->ImageFile = pictures + "magenta.png";
    mark->ImageX = 420;
    mark->ImageY = 120;
    mark->ImageW = 160;
    mark->ImageH = 96;
    mark->ImageOpacity = 255;
    mark->StartSec = 3;
    mark->EndSec = 5;
    return mark;
}

// Runs Start and waits until the first row's job has finished.
void runBatch(TfrmMain& window) {
    window.Rows.SetText(0, TSourceRows::lcProgress, "");
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    const QDeadlineTimer deadline(120000);
    while (window.Rows.Text(0, TSourceRows::lcProgress) != "100%" && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCOMPARE(window.Rows.Text(0, TSourceRows::lcProgress), std::string("100%"));
}

} // namespace

class TWaterMarkBatchTest : public QObject {
    Q_OBJECT
  private slots:
    void editorFromTheEditMenu();
    void marksOnlyInTheirSeconds();
};

// "Video Effect & Water Mark" opens a new editor on the selected row; Ok stores its marks there.
void TWaterMarkBatchTest::editorFromTheEditMenu() {
    TFreshFolders folders;
    auto window = std::make_unique<TfrmMain>();
    window->show();
    window->SubMOpenDriverClick(sampleDisc);
    window->lvFiles->setCurrentItem(window->lvFiles->topLevelItem(1));
    QCOMPARE(window->Rows.Selected(), 1);
    std::vector<TfrmWaterMark*> editors;
    for (int use = 0; use < 2; ++use) {
        QTimer::singleShot(0, [&] {
            auto* editor = dynamic_cast<TfrmWaterMark*>(QApplication::activeModalWidget());
            editors.push_back(editor);
            if (!editor) return;
            if (editor->Items().empty()) editor->btnAddTextClick();
            editor->btnOk->click();
        });
        window->mnuWaterMark->trigger();
    }
    QCOMPARE(editors.size(), size_t{2});
    QVERIFY(editors[0] && editors[1]);
    const TlvFilesRecord& row = *window->Rows.Record(1);
    QCOMPARE(row.Marks.size(), size_t{1});
    QCOMPARE(row.Marks[0]->MarkText, std::string("Add Text"));
    // To the last whole second of the title (its duration truncated, where the row's is rounded).
    QVERIFY(row.Marks[0]->EndSec == row.TitleSeconds || row.Marks[0]->EndSec == row.TitleSeconds - 1);
    QVERIFY(window->Rows.Record(0)->Marks.empty());
}

void TWaterMarkBatchTest::marksOnlyInTheirSeconds() {
    TFreshFolders folders;
    auto window = std::make_unique<TfrmMain>();
    window->show();
    window->SubMOpenDriverClick(sampleDisc);
    QVERIFY(window->Rows.Count() >= 2);
    const QString out = folders.Home() + QStringLiteral("/out/");
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(folders.SettingsFile())).path());
        TIniFile settings(folders.SettingsFile());
        settings.WriteString("settings", "OutPutDir", out.toStdString());
        settings.WriteInteger("settings", "FormatCode", 103);
    }
    for (int row = 1; row < window->Rows.Count(); ++row)
        window->Rows.SetChecked(row, false);

    runBatch(*window);
    TlvFilesRecord& row = *window->Rows.Record(0);
    row.Marks = {textMark(), pictureMark()};
    runBatch(*window);
    const std::string plainFile = (out + QStringLiteral("DVD Title 1_(new).mp4")).toStdString();
    const std::string markedFile = (out + QStringLiteral("DVD Title 1_(new_1).mp4")).toStdString();

    const TWmRec& text = *row.Marks[0];
    const std::vector<TRegion> regions = {innerRegion(text.TextX, text.TextY, text.TextW, text.TextH),
                                          innerRegion(420, 120, 160, 96)};
    const TSampledFile plain = SampleFrames(plainFile, regions);
    const TSampledFile marked = SampleFrames(markedFile, regions);
    QVERIFY(plain.Frames.size() > 100);
    QCOMPARE(marked.Frames.size(), plain.Frames.size());

    // A tenth of a second is left out around each change, where the encoder may still be catching up.
    const std::string problems = CheckMarkSpans(
        marked, plain, {{0, 0.9, {false, false}}, {1.1, 2.9, {true, false}}, {3.1, 5.9, {false, true}}});
    QVERIFY2(problems.empty(), problems.c_str());
}

REGISTER_APP_TEST(TWaterMarkBatchTest);
#include "WaterMarkBatchTest.moc"
