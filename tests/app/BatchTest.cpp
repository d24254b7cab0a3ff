// The main window's batch: Start on the sample disc through the real component, the handlers of its
// events, the output names and the finish actions.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "BatchController.h"
#include "BatchJobs.h"
#include "OutputReservation.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "ShutdownWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The disc folders are given by the build as compile definitions.
const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;

// The settings file of the fresh folders, its folder made (as the program's start does).
std::string settingsFile(const TFreshFolders& folders) {
    const std::string file = folders.SettingsFile();
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
    return file;
}

const std::string testDiscs = QUINTOR_TEST_DVDS_DIR;
const std::string gapsDiscs = QUINTOR_GAPS_DVDS_DIR;

QString progressText(const TfrmMain& window, int row) {
    return QString::fromStdString(window.Rows.Text(row, TSourceRows::lcProgress));
}

// Durations are in microseconds, since 30000000 shows as "30 seconds". The size is in bytes, and
// 1234567 shows as "1234 kb", a truncated division by 1000.
TProgressInfo progressOf(int task, int64_t current, int64_t total, int64_t size) {
    TProgressInfo info;
    info.TaskIndex = task;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    info.CurrentSize = size;
    return info;
}

// The tests use task -1 for the final report, the one that ends the batch.
TTerminateInfo terminateOf(int task, bool finished) {
    TTerminateInfo info;
    info.TaskIndex = task;
    info.Finished = finished;
    return info;
}

// Records power-off requests among the opened folders, so that their order shows.
class TPowerOffRecorder {
  public:
    // Replaces the power-off service for the object's lifetime. Each request is stored in Opened,
    // so its order against the folder opening shows in one list.
    TPowerOffRecorder() {
        InterfaceServices().PowerOff = [] {
            Recorder().Opened.push_back("<power off>");
            return true;
        };
    }
    // Restores the failing power-off that the recorder's Install sets.
    ~TPowerOffRecorder() {
        InterfaceServices().PowerOff = [] { return false; };
    }
};

// The highest nice value and scheduling policy among the process's threads, read from /proc.
struct TThreadPriorities {
    // Both start at the lowest int, so the first thread read raises them.
    int Nice = std::numeric_limits<int>::min();
    int Policy = std::numeric_limits<int>::min();
    bool operator==(const TThreadPriorities&) const = default;
};

TThreadPriorities highestThreadPriorities() {
    TThreadPriorities highest;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue; // the thread has ended
        const QByteArray text = stat.readAll();
        // After the command name in parentheses: state is field 3, nice field 19, policy field 41.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Index 38 is needed below. A shorter line has no policy field, so the thread is skipped.
        if (fields.size() <= 38) continue;
        // Index 0 is field 3, the state, so index 16 is field 19 (nice) and index 38 is field 41
        // (policy).
        highest.Nice = std::max(highest.Nice, fields[16].toInt());
        highest.Policy = std::max(highest.Policy, fields[38].toInt());
    }
    return highest;
}

// The values of a process started without a nice value or a special policy. The priority test runs
// only when the process matches them.
const TThreadPriorities normalPriorities{0, SCHED_OTHER};

} // namespace

// Each private slot is a test, except the fixtures. A slot ending in "_data" supplies the rows for
// the slot of the same name without that suffix.
class TBatchTest : public QObject {
    Q_OBJECT
  private slots:
    void percent_data();
    void percent();
    void outputCaption_data();
    void outputCaption();
    void outputNames_data();
    void outputNames();
    void twoChoicesAtOnceTakeTwoNames();
    void missingOutputFolderFallsBack();
    void startWithoutCheckedRow();
    void titleRolesChooseTheCheckedRows();
    void progressLabelsAndColumn();
    void unknownLengthShowsNoPercentage();
    void progressNamesTheChosenStreams();
    void terminateReports_data();
    void terminateReports();
    void progressColumnClearedAtStart();
    void stopQuestionNamesTheRunningJob();
    void summaryText_data();
    void summaryText();
    void shutDownCountdown();
    void shutDownAsksOnceMore_data();
    void shutDownAsksOnceMore();
    void cancelKeepsTheUnfinishedOutput();
    void refusedOutputStopsTheSetUp();
    void twoTitleBatchFromStart();
    void titleShortOfItsLengthFromStart();
    void threeTitlesTwoAtATime();
    void workPriorityNicesTheWorkers_data();
    void workPriorityNicesTheWorkers();
};

void TBatchTest::percent_data() {
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent"); // -1: none
    // 30000000 of 120000000 microseconds is 30 of 120 seconds, which gives 25.
    QTest::newRow("30 of 120 s") << qint64(30000000) << qint64(120000000) << 25;
    // 999999 of 10000000 is 9.99999 %. It is truncated to 9, not rounded to 10.
    QTest::newRow("truncated") << qint64(999999) << qint64(10000000) << 9;
    QTest::newRow("start") << qint64(0) << qint64(120000000) << 0;
    // A position past the total is capped at 100.
    QTest::newRow("past the end") << qint64(125000000) << qint64(120000000) << 100;
    // A negative or zero total gives no percentage, which value_or turns into -1 here.
    QTest::newRow("unknown length") << qint64(30000000) << qint64(-1) << -1;
    QTest::newRow("zero length") << qint64(30000000) << qint64(0) << -1;
}

void TBatchTest::percent() {
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(TBatchController::Percent(current, total).value_or(-1), percent);
}

void TBatchTest::outputCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("title") << QStringLiteral("DVD Title 1") << QStringLiteral("DVD Title 1");
    // 50 characters are shown whole, and 60 are cut to 44 followed by "..".
    QTest::newRow("50 characters") << QString(50, 'a') << QString(50, 'a');
    QTest::newRow("60 characters") << QString(60, 'b') << QString(44, 'b') + QStringLiteral("..");
    // 56 characters plus ".vob" makes 60. The stem is cut to 44 and the end reads "...vob", so the
    // extension survives the cut.
    QTest::newRow("60 with extension")
        << QString(56, 'c') + QStringLiteral(".vob") << QString(44, 'c') + QStringLiteral("...vob");
}

void TBatchTest::outputCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QCOMPARE(TBatchController::OutputCaption(caption), shown);
}

void TBatchTest::outputNames_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    // A free name is the caption, then "_(new)", then the extension.
    QTest::newRow("free") << QStringList() << QStringLiteral("DVD Title 1")
                          << QStringLiteral("DVD Title 1_(new).mp4");
    // Each taken name moves the number on inside the bracket: "_(new_1)", then "_(new_2)".
    QTest::newRow("taken once") << QStringList{QStringLiteral("DVD Title 1_(new).mp4")}
                                << QStringLiteral("DVD Title 1") << QStringLiteral("DVD Title 1_(new_1).mp4");
    QTest::newRow("taken twice") << QStringList{QStringLiteral("DVD Title 1_(new).mp4"),
                                                QStringLiteral("DVD Title 1_(new_1).mp4")}
                                 << QStringLiteral("DVD Title 1")
                                 << QStringLiteral("DVD Title 1_(new_2).mp4");
    // Only a file with the same extension takes the name, so an existing ".avi" leaves ".mp4"
    // free.
    QTest::newRow("other extension taken")
        << QStringList{QStringLiteral("DVD Title 1_(new).avi")} << QStringLiteral("DVD Title 1")
        << QStringLiteral("DVD Title 1_(new).mp4");
    // The caption's own extension is dropped before "_(new)" and the new extension are added.
    QTest::newRow("caption with extension")
        << QStringList() << QStringLiteral("clip.vob") << QStringLiteral("clip_(new).mp4");
}

void TBatchTest::outputNames() {
    QFETCH(QStringList, existing);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    TFreshFolders folders;
    const QString out = folders.Home() + QStringLiteral("/out/");
    QDir().mkpath(out);
    for (const QString& file : existing) {
        QFile f(out + file);
        // An empty file is enough to take a name.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TIniFile settings(settingsFile(folders));
    settings.WriteString("settings", "OutPutDir", out.toStdString());
    // The result is the full path inside the OutPutDir folder.
    QCOMPARE(QString::fromStdString(MakeOutputName(caption.toStdString(), ".mp4", settings)), out + name);
    // A usable folder gives no warning.
    QVERIFY(Recorder().Messages.empty());
}

// Choosing a name takes it: a second choice at once (another conversion choosing in the same folder before
// the first one has written anything) gets the next name.
void TBatchTest::twoChoicesAtOnceTakeTwoNames() {
    TFreshFolders folders;
    const std::string out = folders.Home().toStdString() + "/out";
    QDir().mkpath(QString::fromStdString(out));
    const std::string first = NextOutputName(out, "DVD Title 1", ".wav");
    const std::string second = NextOutputName(out, "DVD Title 1", ".wav");
    QCOMPARE(QString::fromStdString(first), QString::fromStdString(out + "/DVD Title 1_(new).wav"));
    QCOMPARE(QString::fromStdString(second), QString::fromStdString(out + "/DVD Title 1_(new_1).wav"));
    // Taken by its partial file; the name itself appears only when an output is finished.
    QVERIFY(QFile::exists(QString::fromStdString(PartialOutputName(first, 0))));
    QVERIFY(!QFile::exists(QString::fromStdString(first)));
    // A name given up is free again, and nothing of it is left.
    ReleaseOutputFile(first);
    ReleaseOutputFile(second);
    QVERIFY(!QFile::exists(QString::fromStdString(PartialOutputName(first, 0))));
    // With both names released, the next choice starts again at "_(new)" rather than moving on to
    // "_(new_2)".
    QCOMPARE(QString::fromStdString(NextOutputName(out, "DVD Title 1", ".wav")),
             QString::fromStdString(first));
}

void TBatchTest::missingOutputFolderFallsBack() {
    TFreshFolders folders;
    TIniFile settings(settingsFile(folders));
    // No folder can be made under /proc, so this path forces the fallback.
    settings.WriteString("settings", "OutPutDir", "/proc/no/such/folder");
    // The default output folder is "videoconverter" under HOME, here the fresh home.
    const QString fallback = folders.Home() + QStringLiteral("/videoconverter");
    QCOMPARE(QString::fromStdString(MakeOutputName("DVD Title 3", ".avi", settings)),
             fallback + QStringLiteral("/DVD Title 3_(new).avi"));
    QVERIFY(QDir(fallback).exists());
    // The fallback replaces the stored setting.
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "OutPutDir", "")), fallback);
    // Exactly one warning is given, with the text compared to the letter.
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), QStringLiteral("Warning"));
    QCOMPARE(QString::fromStdString(Recorder().Messages[0].Text),
             QStringLiteral(
                 "Cannot create output directory:/proc/no/such/folder.It will create default directory ") +
                 fallback + QStringLiteral("!"));
}

void TBatchTest::startWithoutCheckedRow() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    for (int row = 0; row < window->Rows.Count(); ++row)
        window->Rows.SetChecked(row, false);
    // Cleared after the disc has been opened, so only what Start says is recorded.
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    // Start refuses with this one message, queues no job and makes no progress window.
    QCOMPARE(Recorder().Texts(), std::vector<std::string>{"Please select a file by clicking the check box!"});
    QCOMPARE(window->Batch().Component().TasksCount(), 0);
    QVERIFY(!window->Batch().HasProgressWindow());
}

// A disc with a logo, the feature, a decoy, a duplicate, two episodes and their play-all: the rows show
// the roles, only the feature and the episodes are checked, and the user's ticks decide the batch.
void TBatchTest::titleRolesChooseTheCheckedRows() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, std::string(QUINTOR_ROLE_DVDS_DIR) + "/roles");
    TSourceList* list = window->lvFiles;
    const TSourceRows& rows = list->Rows();
    QCOMPARE(rows.Count(), 7);
    QStringList shown;
    QString checked;
    for (int row = 0; row < rows.Count(); ++row) {
        // The widget shows each title's role after its caption, while the row's stored text stays
        // the bare "DVD Title N".
        shown << list->topLevelItem(row)->text(TSourceRows::lcSource);
        checked += rows.Checked(row) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(rows.Text(row, TSourceRows::lcSource), "DVD Title " + std::to_string(row + 1));
    }
    QCOMPARE(shown, (QStringList{"DVD Title 1 — short", "DVD Title 2 — main", "DVD Title 3 — decoy",
                                 "DVD Title 4 — duplicate of 2", "DVD Title 5 — episode",
                                 "DVD Title 6 — episode", "DVD Title 7 — play all (5, 6)"}));
    // Only the main title and the two episodes, rows 1, 4 and 5 counted from 0, start ticked. The
    // play-all and the duplicate do not.
    QCOMPARE(checked, QStringLiteral("0100110"));
    QCOMPARE(list->topLevelItem(6)->toolTip(TSourceRows::lcDuration),
             QStringLiteral("play all (5, 6): plays titles 5 and 6 one after another"));
    QVERIFY(list->topLevelItem(2)
                ->toolTip(TSourceRows::lcSource)
                .startsWith(QStringLiteral(
                    "decoy: about as long as the main title but plays its cells out of order")));

    // Ticks by click: the decoy in, an episode out; selecting rows keeps them.
    for (const int row : {2, 4}) {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, rect.center().y()));
    }
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    // At x = 60 the click is past the check box, so it only selects row 0 and does not tick it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, first.center().y()));
    QVERIFY(window->Batch().SetUpBatch());
    // Rows 1, 4 and 5 with row 2 added and row 4 removed give 1, 2 and 5. The selected row 0 stays
    // out.
    QCOMPARE(window->Batch().TaskRows(), (std::vector<int32_t>{1, 2, 5}));
    // The jobs were set up but never started, so they are cleared before the test ends.
    window->Batch().Component().ClearTasks();
}

void TBatchTest::progressLabelsAndColumn() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    // The sample disc has two titles, both ticked, so the set-up queues one job per row without
    // starting any.
    QCOMPARE(batch.Component().TasksCount(), 2);
    QCOMPARE(batch.TaskRows(), (std::vector<int32_t>{0, 1}));

    // Job 1 is at 30 of 120 seconds with 1234567 bytes written.
    batch.ConvertProgress(progressOf(1, 30000000, 120000000, 1234567));
    TfrmProgress& progress = batch.ProgressWindow();
    // The bar averages the jobs: (0 + 25) / 2 = 12.5, shown as 12.
    QCOMPARE(progress.progbarFile->value(), 12); // the whole batch: 25 % of one job of two
    QCOMPARE(progress.lblTime->text(), QStringLiteral("30 seconds"));
    QCOMPARE(progress.lblLength->text(), QStringLiteral("120 seconds"));
    QCOMPARE(progress.lblSize->text(), QStringLiteral("1234 kb"));
    // Job index 1 is shown counted from 1, out of two jobs.
    QCOMPARE(progress.lblProgress->text(), QStringLiteral("[2/2]"));
    QCOMPARE(progress.lblOutput->text(), QStringLiteral("DVD Title 2"));
    QCOMPARE(progress.lblStreams->text(), QStringLiteral("English — MPEG audio 2.0 (0xC0), no subtitle"));
    QCOMPARE(progressText(*window, 1), QStringLiteral("25%"));
    // Job 0 has not reported yet, so its row stays empty.
    QCOMPARE(progressText(*window, 0), QString());

    // Jobs side by side: the earlier job's row moves on, the labels stay with the later job.
    batch.ConvertProgress(progressOf(0, 50000000, 100000000, 99999));
    QCOMPARE(progressText(*window, 0), QStringLiteral("50%"));
    QCOMPARE(progressText(*window, 1), QStringLiteral("25%"));
    // (50 + 25) / 2 = 37.5, shown as 37.
    QCOMPARE(progress.progbarFile->value(), 37);
    QCOMPARE(progress.lblProgress->text(), QStringLiteral("[2/2]"));
    QCOMPARE(progress.lblTime->text(), QStringLiteral("30 seconds"));
    // The question names each job that has reported, in job order, with its percentage.
    QCOMPARE(QString::fromStdString(batch.StopQuestion()),
             QStringLiteral("Stop converting? DVD Title 1 is 50 % done, DVD Title 2 is 25 % done."));
    batch.ConvertTerminate(terminateOf(1, true));
    // A finished job counts as 100, so (50 + 100) / 2 = 75.
    QCOMPARE(progress.progbarFile->value(), 75);
    // The queued jobs never ran and are cleared by hand.
    batch.Component().ClearTasks();
}

void TBatchTest::unknownLengthShowsNoPercentage() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    batch.ConvertProgress(progressOf(0, 20000000, 100000000, 0));
    // The second report has no total.
    batch.ConvertProgress(progressOf(0, 30000000, -1, 0));
    TfrmProgress& progress = batch.ProgressWindow();
    QCOMPARE(progress.progbarFile->value(), 10); // the job's last known 20 %, one job of two
    // The time still follows the latest report, while the length label is emptied and the row
    // shows no percentage.
    QCOMPARE(progress.lblTime->text(), QStringLiteral("30 seconds"));
    QCOMPARE(progress.lblLength->text(), QString());
    QCOMPARE(progressText(*window, 0), QString());
    batch.Component().ClearTasks();
}

void TBatchTest::progressNamesTheChosenStreams() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    // A subtitle stream is chosen on the first row. The label then names it by language and id
    // instead of "no subtitle".
    window->Rows.Record(0)->SubtitleStreamId = 0x20;
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    batch.ConvertProgress(progressOf(0, 30000000, 120000000, 1234567));
    QCOMPARE(batch.ProgressWindow().lblStreams->text(),
             QStringLiteral("English — AC-3 1.0 (0x80), subtitle English (0x20)"));
    batch.Component().ClearTasks();
}

void TBatchTest::terminateReports_data() {
    // One entry per job. A job marked false also raises an exception with the reason "broken".
    QTest::addColumn<QList<bool>>("finished"); // per job, in order
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("shutDown");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("summary");
    const QString folder = QStringLiteral("<folder>");
    const QString power = QStringLiteral("<power off>");
    // All finished with both boxes ticked: the folder opens, then the power-off runs, and no
    // summary is shown.
    QTest::newRow("all finished, both boxes")
        << QList<bool>{true, true, true} << true << true << QStringList{"100%", "100%", "100%"}
        << QStringList{folder, power} << false;
    // With the middle job failed the folder still opens and the summary is shown, and there is no
    // shutdown to ask about.
    QTest::newRow("failing middle job")
        << QList<bool>{true, false, true} << true << false << QStringList{"100%", "Failed", "100%"}
        << QStringList{folder} << true;
    // With the last job failed neither action runs, though both boxes are ticked, and the summary
    // is shown.
    QTest::newRow("failing last job") << QList<bool>{true, true, false} << true << true
                                      << QStringList{"100%", "100%", "Failed"} << QStringList() << true;
    // With neither box ticked no action runs, and the summary is shown.
    QTest::newRow("no boxes") << QList<bool>{true, true, true} << false << false
                              << QStringList{"100%", "100%", "100%"} << QStringList() << true;
}

void TBatchTest::terminateReports() {
    QFETCH(QList<bool>, finished);
    QFETCH(bool, open);
    QFETCH(bool, shutDown);
    QFETCH(QStringList, progress);
    QFETCH(QStringList, actions);
    QFETCH(bool, summary);
    TFreshFolders folders;
    const TPowerOffRecorder powerOff;
    auto window = ShownWindowWithDisc(folders, testDiscs + "/multi");
    window->Rows.SetChecked(1, false); // rows 0, 2 and 3 become jobs 0, 1 and 2
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    QCOMPARE(batch.TaskRows(), (std::vector<int32_t>{0, 2, 3}));
    // ConfirmShutDown answers yes at once, so the countdown never waits.
    batch.ConfirmShutDown = [] { return true; };
    TfrmProgress& progressWindow = batch.ProgressWindow();
    progressWindow.ckOpen->setChecked(open);
    progressWindow.ckShutDown->setChecked(shutDown);
    // Cleared after the set-up, so only the effects of the reports are recorded.
    Recorder().Clear();
    for (int job = 0; job < finished.size(); ++job) {
        TTerminateInfo info = terminateOf(job, finished[job]);
        info.ExceptionRaised = !finished[job];
        // The reason is set on every report, but only the failing ones raise it.
        info.ExceptionMsg = "broken";
        batch.ConvertTerminate(info);
    }
    const QStringList rows{progressText(*window, 0), progressText(*window, 2), progressText(*window, 3)};
    QCOMPARE(rows, progress);
    QCOMPARE(progressText(*window, 1), QString());

    // The final report ends the batch: the shutdown, or else the summary.
    window->btnStart->setEnabled(false);
    batch.ConvertTerminate(terminateOf(-1, true));
    // The final report empties the component's job list.
    QCOMPARE(batch.Component().TasksCount(), 0);
    QVERIFY(window->btnStart->isEnabled());
    QVERIFY(!window->btnPause->isEnabled());
    QStringList opened;
    const QString outFolder = folders.Home() + QStringLiteral("/out");
    for (const std::string& target : Recorder().Opened)
        opened << (QString::fromStdString(target) == outFolder ? QStringLiteral("<folder>")
                                                               : QString::fromStdString(target));
    QCOMPARE(opened, actions);
    // The summary is shown through AskChoice, so it appears among the recorded choices.
    QCOMPARE(Recorder().Choices.size(), size_t(summary ? 1 : 0));
}

// Rows left out of a batch lose what an earlier batch showed in their Progress column.
void TBatchTest::progressColumnClearedAtStart() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    window->Rows.SetText(0, TSourceRows::lcProgress, "100%");
    window->Rows.SetText(1, TSourceRows::lcProgress, "Failed");
    // Row 0 stays ticked and row 1 is left out. Both still lose their old texts at set-up.
    window->Rows.SetChecked(1, false);
    QVERIFY(window->Batch().SetUpBatch());
    QCOMPARE(progressText(*window, 0), QString());
    QCOMPARE(progressText(*window, 1), QString());
    window->Batch().Component().ClearTasks();
}

void TBatchTest::stopQuestionNamesTheRunningJob() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    // Before any report, the first job is "starting".
    QCOMPARE(QString::fromStdString(batch.StopQuestion()),
             QStringLiteral("Stop converting? DVD Title 1 is starting."));
    // 18000000 of 100000000 microseconds gives 18 %.
    batch.ConvertProgress(progressOf(0, 18000000, 100000000, 1000));
    QCOMPARE(QString::fromStdString(batch.StopQuestion()),
             QStringLiteral("Stop converting? DVD Title 1 is 18 % done."));
    batch.ConvertTerminate(terminateOf(0, true));
    batch.ConvertProgress(progressOf(1, 1000000, -1, 1000));
    // Job 0 has finished and is no longer named. Job 1 reports without a total, so it is only
    // "running".
    QCOMPARE(QString::fromStdString(batch.StopQuestion()),
             QStringLiteral("Stop converting? DVD Title 2 is running."));
    batch.Component().ClearTasks();
}

void TBatchTest::summaryText_data() {
    QTest::addColumn<QList<int>>("outcomes"); // TJobOutcome per job
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const QString finished = QStringLiteral("Conversion finished");
    const QString cancelled = QStringLiteral("Conversion cancelled");
    // A single title gets its own singular wording.
    QTest::newRow("one title") << QList<int>{joFinished} << finished
                               << QStringLiteral("The title was converted.");
    QTest::newRow("all three") << QList<int>{joFinished, joFinished, joFinished} << finished
                               << QStringLiteral("All 3 titles were converted.");
    // "2 of 3" takes "were", and each failed job adds a line with its reason.
    QTest::newRow("one failed") << QList<int>{joFinished, joFailed, joFinished} << finished
                                << QStringLiteral("2 of 3 titles were converted.\n"
                                                  "DVD Title 2 failed: opendvd:/disc: I/O error");
    // "1 of 2" takes "was". An incomplete job gives its reason and the kept file by file name
    // only, without the "/out/" folder in KeptAs.
    QTest::newRow("incomplete") << QList<int>{joIncomplete, joFinished} << finished
                                << QStringLiteral(
                                       "1 of 2 titles was converted.\n"
                                       "DVD Title 1 is incomplete: converted 0:00:01 of 0:00:18; the "
                                       "disc gave no pictures after 0:00:00.5; the file is kept as "
                                       "DVD Title 1_(new)_(incomplete).mp4.");
    // One cancelled job changes the caption for the whole batch, and a job that never ran is
    // listed as not converted.
    QTest::newRow("cancelled") << QList<int>{joFinished, joCancelled, joNotRun} << cancelled
                               << QStringLiteral("1 of 3 titles was converted.\n"
                                                 "DVD Title 2 was cancelled; the unfinished file is kept as "
                                                 "DVD Title 2_(new)_(incomplete).mp4.\n"
                                                 "DVD Title 3 was not converted.");
}

void TBatchTest::summaryText() {
    QFETCH(QList<int>, outcomes);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    std::vector<TBatchJob> jobs;
    for (int i = 0; i < outcomes.size(); ++i) {
        // Captions count from 1 by index. Only the outcomes that show a reason or a kept file get
        // one.
        TBatchJob job;
        job.Row = i;
        job.Caption = "DVD Title " + std::to_string(i + 1);
        job.Outcome = static_cast<TJobOutcome>(outcomes[i]);
        if (job.Outcome == joFailed) job.Reason = "opendvd:/disc: I/O error";
        if (job.Outcome == joIncomplete)
            job.Reason = "converted 0:00:01 of 0:00:18; the disc gave no pictures after 0:00:00.5";
        if (job.Outcome == joCancelled || job.Outcome == joIncomplete)
            job.KeptAs = "/out/" + job.Caption + "_(new)_(incomplete).mp4";
        jobs.push_back(job);
    }
    QCOMPARE(QString::fromStdString(TBatchController::SummaryCaption(jobs)), caption);
    QCOMPARE(QString::fromStdString(TBatchController::SummaryText(jobs)), text);
}

// The countdown runs out by itself; its buttons decide at once.
void TBatchTest::shutDownCountdown() {
    TfrmShutdown countdown;
    // The dialog is shown without exec, so the test drives the ticks by hand rather than waiting
    // on the timer.
    countdown.show();
    QCOMPARE(countdown.lblCountdown->text(),
             QStringLiteral("The conversion has finished. The computer will shut down in 60 seconds."));
    // 59 ticks bring the count from 60 down to 1.
    for (int second = 1; second < TfrmShutdown::CountdownSeconds; ++second)
        countdown.Timer1Timer();
    QCOMPARE(countdown.lblCountdown->text(),
             QStringLiteral("The conversion has finished. The computer will shut down in 1 second."));
    QVERIFY(countdown.isVisible());
    // The 60th tick reaches 0 and accepts the dialog, which hides it, and done stops the timer.
    countdown.Timer1Timer();
    QVERIFY(!countdown.isVisible());
    QCOMPARE(countdown.result(), int(QDialog::Accepted));
    QVERIFY(!countdown.Timer1->isActive());
}

void TBatchTest::shutDownAsksOnceMore_data() {
    QTest::addColumn<QString>("button"); // of the countdown
    QTest::addColumn<bool>("powerOffWorks");
    QTest::addColumn<bool>("poweredOff");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("summaries");
    QTest::addColumn<bool>("stillTicked"); // "Shut down computer after conversion" for the next batch
    // Shut down now: one power-off, no message, no summary, and the box stays ticked.
    QTest::newRow("shut down now") << QStringLiteral("btnShutDownNow") << true << true << QStringList() << 0
                                   << true;
    // Cancel: no power-off, the summary is shown, and the box is unticked for the next batch.
    QTest::newRow("cancel") << QStringLiteral("btnCancel") << true << false << QStringList() << 1 << false;
    // A failed power-off gives one message and the summary, and the box stays ticked.
    QTest::newRow("power-off fails") << QStringLiteral("btnShutDownNow") << false << false
                                     << QStringList{QStringLiteral("The computer could not be shut down.")}
                                     << 1 << true;
}

// The last job finished with "Shut down computer after conversion": the countdown comes first.
void TBatchTest::shutDownAsksOnceMore() {
    QFETCH(QString, button);
    QFETCH(bool, powerOffWorks);
    QFETCH(bool, poweredOff);
    QFETCH(QStringList, messages);
    QFETCH(int, summaries);
    QFETCH(bool, stillTicked);
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    TBatchController& batch = window->Batch();
    QVERIFY(batch.SetUpBatch());
    batch.ProgressWindow().ckOpen->setChecked(false);
    batch.ProgressWindow().ckShutDown->setChecked(true);
    int powerOffs = 0;
    // Counts the calls and answers as the data row says.
    InterfaceServices().PowerOff = [&] {
        ++powerOffs;
        return powerOffWorks;
    };
    bool counted = false;
    // Queued before the final report, so it runs inside the countdown's modal loop. It checks that
    // the count starts full, then presses the row's button found by object name.
    QTimer::singleShot(0, [&] {
        auto* countdown = qobject_cast<TfrmShutdown*>(QApplication::activeModalWidget());
        QVERIFY(countdown);
        counted = countdown->SecondsLeft() == TfrmShutdown::CountdownSeconds;
        countdown->findChild<QPushButton*>(button)->click();
    });
    // Cleared after the set-up, so the set-up's own messages are not counted.
    Recorder().Clear();
    batch.ConvertTerminate(terminateOf(0, true));
    batch.ConvertTerminate(terminateOf(1, true));
    // The job reports alone bring no countdown and no power-off. Only the final report does.
    QCOMPARE(powerOffs, 0);
    batch.ConvertTerminate(terminateOf(-1, true));
    // Reset before the checks, since a failing check returns from the test at once.
    InterfaceServices().PowerOff = [] { return false; };
    QVERIFY(counted);
    QCOMPARE(powerOffs, button == QStringLiteral("btnShutDownNow") ? 1 : 0);
    QCOMPARE(powerOffs == 1 && powerOffWorks, poweredOff);
    QCOMPARE(RecordedMessageTexts(), messages);
    QCOMPARE(Recorder().Choices.size(), size_t(summaries));
    // The box's state after the batch shows what the next batch would start with.
    QCOMPARE(batch.ProgressWindow().ckShutDown->isChecked(), stillTicked);
}

// Cancel during a real batch: asked first, then the running title stops, its unfinished output is kept as
// "_(incomplete)", its row says "Cancelled", the next title never starts and the summary says so.
void TBatchTest::cancelKeepsTheUnfinishedOutput() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    // One title at a time, so that the second has not started when Cancel comes.
    TIniFile(settingsFile(folders)).WriteInteger("settings", "simultaneousJobs", 1);
    TBatchController& batch = window->Batch();
    TfrmProgress& progress = batch.ProgressWindow();
    TFFmpegComponent& component = batch.Component();
    component.SetProgressInterval(100);
    // A picture effect makes the first title's job call the hook for each picture, and the hook takes its
    // time: the title lasts longer than the report interval however fast the machine converts it.
    window->Rows.Record(0)->Brightness = 254;
    component.OnCustomHook = [](TCustomFFmpegComponent*, PHookInfo info) {
        // Only the first title's job is slowed, by 2 ms for each picture.
        if (info->TaskIndex == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // At the first title's first report (the job, slowed by the hook, goes on until it arrives), it is
    // paused so that it cannot finish meanwhile, and the user presses Cancel: first answering No, then Yes.
    bool paused = false;
    bool keptRunning = false;
    QStringList questions;
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo info) {
        // Each report still updates the batch's window and rows before the test acts on it.
        batch.ConvertProgress(*info);
        // Any report from inside the loop will do; the final one (file -1) comes after the input ran out.
        if (paused || info->TaskIndex != 0 || info->FileIndex < 0) return;
        paused = true;
        progress.btnPause->click();
        // Deferred to the event loop, so the clicks run outside the component's progress callback,
        // inside the progress window's modal loop.
        QTimer::singleShot(0, [&] {
            // The first question is answered No, and the window must still be shown and running
            // afterwards. The second is answered Yes and stops the batch.
            Recorder().Answer = false;
            progress.btnCancel->click();
            keptRunning = progress.isVisible() && progress.Running();
            Recorder().Answer = true;
            progress.btnCancel->click();
            for (const std::string& question : Recorder().Questions)
                questions << QString::fromStdString(question);
        });
    };
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    // Start returns only once the progress window has closed, so the deferred clicks have all run
    // by now.
    QVERIFY(paused);
    QVERIFY(keptRunning);
    QCOMPARE(questions.size(), 2);
    // Only the opening and ending of the first question are checked, because its percentage
    // depends on how far the job got.
    QVERIFY2(questions[0].startsWith(QStringLiteral("Stop converting? DVD Title 1 is ")),
             qPrintable(questions[0]));
    QVERIFY(questions[0].endsWith(QStringLiteral(" % done.")));
    QVERIFY(!progress.isVisible());

    QCOMPARE(progressText(*window, 0), QStringLiteral("Cancelled"));
    QCOMPARE(progressText(*window, 1), QString());
    const QDir out(folders.Home() + QStringLiteral("/out"));
    // The only file is the kept incomplete one: no "_(new).swf" and nothing for the second title.
    QCOMPARE(out.entryList(QDir::Files), QStringList{QStringLiteral("DVD Title 1_(new)_(incomplete).swf")});
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("DVD Title 1_(new)_(incomplete).swf"))).size() > 0);
    // Shown as "0 of 2", with a line for the cancelled title and one for the title that never
    // started.
    QCOMPARE(Recorder().Choices,
             std::vector<std::string>{"0 of 2 titles were converted.\n"
                                      "DVD Title 1 was cancelled; the unfinished file is kept as "
                                      "DVD Title 1_(new)_(incomplete).swf.\n"
                                      "DVD Title 2 was not converted."});
    // A cancelled batch runs no finish action and gives no warning.
    QVERIFY(Recorder().Opened.empty());
    QVERIFY(Recorder().Messages.empty());
}
void TBatchTest::refusedOutputStopsTheSetUp() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    TIniFile settings(settingsFile(folders));
    settings.WriteInteger("settings", "FormatCode", 204);
    // The stored format's audio encoder is set to a name that matches no encoder, so the set-up
    // refuses.
    settings.WriteString("formatInfo204", "paraAudioEncoder", "no_such_encoder");
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), QStringLiteral("Warning"));
    // The text comes from the refusal. The test checks only that there is one warning.
    QVERIFY(!Recorder().Messages[0].Text.empty());
    QCOMPARE(window->Batch().Component().TasksCount(), 0);
    // A progress window may have been made by the set-up, but it must not be showing.
    QVERIFY(!window->Batch().HasProgressWindow() || !window->Batch().ProgressWindow().isVisible());
    // No output file and no partial file is left in the output folder.
    QVERIFY(QDir(folders.Home() + QStringLiteral("/out")).entryList(QDir::Files).isEmpty());
}

// A real batch of both titles of the sample disc, from Start to the final report, with a fresh user's
// format.
void TBatchTest::twoTitleBatchFromStart() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    QCOMPARE(window->Rows.Count(), 2);
    Recorder().Clear();
    // Start returns when the modal progress window has closed on the final report.
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    QVERIFY(window->Batch().HasProgressWindow());
    QVERIFY(!window->Batch().ProgressWindow().isVisible());
    // Each job's own report comes on a thread of its own and may arrive after the final one.
    const QDeadlineTimer deadline(60000);
    while ((progressText(*window, 0) != QStringLiteral("100%") ||
            progressText(*window, 1) != QStringLiteral("100%")) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCOMPARE(progressText(*window, 0), QStringLiteral("100%"));
    QCOMPARE(progressText(*window, 1), QStringLiteral("100%"));
    const QString out = folders.Home() + QStringLiteral("/out/");
    // A fresh user's format writes ".swf" files.
    QVERIFY(QFile::exists(out + QStringLiteral("DVD Title 1_(new).swf")));
    QVERIFY(QFile::exists(out + QStringLiteral("DVD Title 2_(new).swf")));
    QVERIFY(QFileInfo(out + QStringLiteral("DVD Title 1_(new).swf")).size() > 0);
    QCOMPARE(window->Batch().Component().TasksCount(), 0);
    QVERIFY(window->btnStart->isEnabled());
    // The folder opens although no box was touched, so opening it after conversion is the default.
    // No power-off runs.
    QCOMPARE(Recorder().Opened,
             std::vector<std::string>{(folders.Home() + QStringLiteral("/out")).toStdString()});
    QVERIFY(Recorder().Messages.empty());
}

// A title whose disc gives out after half a second of its 18: the row and the summary say what is missing,
// the file is kept as incomplete, and no finish action runs.
void TBatchTest::titleShortOfItsLengthFromStart() {
    TFreshFolders folders;
    // Per the test's opening comment, this disc gives out after half a second of its 18.
    auto window = ShownWindowWithDisc(folders, gapsDiscs + "/blank_tail");
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    const QString missing =
        QStringLiteral("converted 0:00:01 of 0:00:18; the disc gave no pictures after 0:00:00.5");
    const QDeadlineTimer deadline(60000);
    // The row's text starts with what is missing and may go on after it.
    while (!progressText(*window, 0).startsWith(missing) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY2(progressText(*window, 0).startsWith(missing), qPrintable(progressText(*window, 0)));
    // Longer than the column: shown whole when pointed at.
    QCOMPARE(window->lvFiles->topLevelItem(0)->toolTip(TSourceRows::lcProgress), progressText(*window, 0));
    const QString out = folders.Home() + QStringLiteral("/out/");
    QVERIFY(QFile::exists(out + QStringLiteral("DVD Title 1_(new)_(incomplete).swf")));
    // Only the incomplete name exists; the finished name was never given.
    QVERIFY(!QFile::exists(out + QStringLiteral("DVD Title 1_(new).swf")));
    // An incomplete job runs no finish action, but the summary is shown.
    QVERIFY(Recorder().Opened.empty());
    QCOMPARE(Recorder().Choices.size(), size_t(1));
    const QString summary = QString::fromStdString(Recorder().Choices.front());
    QVERIFY2(summary.contains(QStringLiteral("DVD Title 1 is incomplete: ") + missing), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("the file is kept as DVD Title 1_(new)_(incomplete).swf.")),
             qPrintable(summary));
}

// A real batch of three titles with two conversions at once: the reports come in job order with the final
// one last, every row reaches 100 %, and the window ends showing the whole batch and the last job.
void TBatchTest::threeTitlesTwoAtATime() {
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, testDiscs + "/multi");
    // The fourth title is left out, so three jobs run.
    window->Rows.SetChecked(3, false);
    // Two jobs run at once, so later jobs start while earlier ones are still converting.
    TIniFile(settingsFile(folders)).WriteInteger("settings", "simultaneousJobs", 2);
    TBatchController& batch = window->Batch();
    std::mutex lock;
    std::vector<int> reports;
    const TTerminateEvent deliver = batch.Component().OnTerminate.Get();
    // Wraps the component's own terminate handler. Reports come from worker threads, so their
    // order is recorded under a lock before each report is handed on unchanged.
    batch.Component().OnTerminate = [&, deliver](TCustomFFmpegComponent* sender, const TTerminateInfo& info) {
        {
            const std::lock_guard guard(lock);
            reports.push_back(info.TaskIndex);
        }
        deliver(sender, info);
    };
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    const QDeadlineTimer deadline(120000);
    const auto rowsDone = [&] {
        for (int row = 0; row < 3; ++row)
            if (progressText(*window, row) != QStringLiteral("100%")) return false;
        return true;
    };
    while (!rowsDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    {
        const std::lock_guard guard(lock);
        // Job order 0, 1, 2 with the final -1 last, even with two conversions overlapping.
        QCOMPARE(reports, (std::vector<int>{0, 1, 2, -1}));
    }
    QVERIFY(rowsDone());
    // The unticked row is never touched.
    QCOMPARE(progressText(*window, 3), QString());
    TfrmProgress& progress = batch.ProgressWindow();
    // The window ends showing the whole batch at 100 and the last job, "[3/3]".
    QCOMPARE(progress.progbarFile->value(), 100);
    QCOMPARE(progress.lblProgress->text(), QStringLiteral("[3/3]"));
    QCOMPARE(progress.lblOutput->text(), QStringLiteral("DVD Title 3"));
    const QString out = folders.Home() + QStringLiteral("/out/");
    for (const char* name : {"DVD Title 1_(new).swf", "DVD Title 2_(new).swf", "DVD Title 3_(new).swf"})
        QVERIFY2(QFileInfo(out + QString::fromLatin1(name)).size() > 0, name);
    // No output is made for the unticked title.
    QVERIFY(!QFile::exists(out + QStringLiteral("DVD Title 4_(new).swf")));
    QVERIFY(Recorder().Messages.empty());
}

void TBatchTest::workPriorityNicesTheWorkers_data() {
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("nice");
    QTest::addColumn<int>("policy");
    // Idle uses the SCHED_IDLE policy with nice 19, Normal leaves nice 0, Lower is nice 10, and
    // Lowest is nice 19 under SCHED_OTHER.
    QTest::newRow("Idle") << 0 << 19 << int(SCHED_IDLE);
    QTest::newRow("Normal") << 1 << 0 << int(SCHED_OTHER);
    QTest::newRow("Lower") << 2 << 10 << int(SCHED_OTHER);
    QTest::newRow("Lowest") << 3 << 19 << int(SCHED_OTHER);
}

void TBatchTest::workPriorityNicesTheWorkers() {
    QFETCH(int, priority);
    QFETCH(int, nice);
    QFETCH(int, policy);
    // The expected values assume a normal start. A process already niced, or running under another
    // policy, would mix its own values into the maxima.
    if (highestThreadPriorities() != normalPriorities)
        QSKIP("the test process runs with a priority of its own");
    TFreshFolders folders;
    auto window = ShownWindowWithDisc(folders, sampleDisc);
    // Written after the window is made and before Start, which sets up the batch.
    TIniFile(folders.SettingsFile()).WriteInteger("settings", "priority", priority);
    window->Rows.SetChecked(1, false);
    window->Rows.Record(0)->TrimLength = 2000000;
    // The conversion runs while the progress window is shown; its threads are read meanwhile.
    TThreadPriorities highest{0, SCHED_OTHER};
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const TThreadPriorities now = highestThreadPriorities();
        // Keeps the highest nice value and the highest policy seen across every probe.
        highest = {std::max(highest.Nice, now.Nice), std::max(highest.Policy, now.Policy)};
    });
    // Fires every 5 ms, including inside Start's modal loop, which is where the workers run.
    probe.start(5);
    Recorder().Clear();
    QTest::mouseClick(window->btnStart, Qt::LeftButton);
    // Start has returned, so the batch is over and the workers are no longer sampled.
    probe.stop();
    QVERIFY(QFileInfo(folders.Home() + QStringLiteral("/out/DVD Title 1_(new).swf")).size() > 0);
    QCOMPARE(highest.Nice, nice);
    QCOMPARE(highest.Policy, policy);
    // The workers end once the reports are delivered.
    const QDeadlineTimer deadline(30000);
    // Waits until the worker threads have ended and only normal threads remain.
    while (highestThreadPriorities() != normalPriorities && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY(highestThreadPriorities() == normalPriorities);
}

REGISTER_APP_TEST(TBatchTest);
#include "BatchTest.moc"
