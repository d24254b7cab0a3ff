// The directory chooser, the splash and the about box.
#include "AboutWindow.h"
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "CoverWindow.h"
#include "DirectoryChooser.h"
#include "GlobalObject.h"
#include "MainWindow.h"
#include "Skin.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// Qt Test cases drive the folder chooser (TfmDirectory), the splash (TfrmCover) and the about box
// (TfrmAbout) the way a user would, through show(), mouse clicks and typed keys, then read results
// back through SelectedPath(), Result() and isVisible(). Messages, yes/no questions and opened
// links are checked through Recorder(), which also supplies the answer to any question. Most
// chooser tests create a TFreshFolders and compare paths against its Home(), where the chooser is
// expected to start. Each *_data slot fills rows that its matching test reads with QFETCH, so that
// test runs once per row.
class TWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void chooserSelectionRule_data();
    void chooserSelectionRule();
    void chooserStartsAtHome();
    void chooserReturnsTheFolder();
    void chooserRefusesAnOpticalDisc();
    void chooserOpensAtTheGivenFolder();
    void chooserTakesATypedPath_data();
    void chooserTakesATypedPath();
    void chooserMakesNewFolders();
    void ordinaryFolderIsNoOpticalDisc();
    void splashPicture_data();
    void splashPicture();
    void splashClosesOnceTheMainWindowShows();
    void aboutShowsTitleVersionAndLink();
};

// Only the top-level /proc, /sys, /dev and /run rows expect OK to be disabled; the "/dev/shm" row
// shows that a folder inside a blocked one stays selectable.
void TWindowsTest::chooserSelectionRule_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("selectable");
    QTest::newRow("root") << "/" << true;
    QTest::newRow("proc") << "/proc" << false;
    QTest::newRow("sys") << "/sys" << false;
    QTest::newRow("dev") << "/dev" << false;
    QTest::newRow("run") << "/run" << false;
    QTest::newRow("inside dev") << "/dev/shm" << true;
    QTest::newRow("tmp") << "/tmp" << true;
}

void TWindowsTest::chooserSelectionRule() {
    QFETCH(QString, folder);
    QFETCH(bool, selectable);
    // Rows whose folder does not exist here are skipped, so a machine without, say, /run doesn't
    // fail the row.
    if (!QDir(folder).exists()) QSKIP("folder missing on this machine");
    TfmDirectory chooser;
    chooser.show();
    chooser.SelectPath(folder.toStdString());
    // The selection must come back unchanged, so "/" must stay "/" and gain or lose no slash.
    QCOMPARE(QString::fromStdString(chooser.SelectedPath()), folder);
    QCOMPARE(chooser.btnOk->isEnabled(), selectable);
}

void TWindowsTest::chooserStartsAtHome() {
    TFreshFolders folders;
    TfmDirectory chooser;
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Browse"));
    chooser.show();
    QCOMPARE(QString::fromStdString(chooser.SelectedPath()), folders.Home());
    QVERIFY(chooser.btnOk->isEnabled());
    QCOMPARE(chooser.findChild<QLabel*>("lblPrompt")->text(),
             QStringLiteral("Please select an output directory:"));
}

// After OK the result is home and the window hides; a second show followed by Cancel must leave
// Result() empty even though the earlier OK had set it.
void TWindowsTest::chooserReturnsTheFolder() {
    TFreshFolders folders;
    TfmDirectory chooser;
    chooser.show();
    QTest::mouseClick(chooser.btnOk, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(chooser.Result()), folders.Home());
    QVERIFY(!chooser.isVisible());
    chooser.show();
    QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
    QVERIFY(chooser.Result().empty());
}

void TWindowsTest::chooserRefusesAnOpticalDisc() {
    TFreshFolders folders;
    TfmDirectory chooser;
    // OnOpticalDisc is replaced by a check that reports every path as being on a disc, so OK has
    // to be refused.
    chooser.OnOpticalDisc = [](const std::string&) { return true; };
    chooser.show();
    QTest::mouseClick(chooser.btnOk, Qt::LeftButton);
    QVERIFY(chooser.Result().empty());
    QVERIFY(chooser.isVisible());
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    // The text is compared byte for byte, including the missing space after the first full stop.
    QCOMPARE(Recorder().Messages[0].Text,
             std::string("Output folder cannot be located in CD-ROM.Please select another folder."));
    QCOMPARE(Recorder().Messages[0].Kind, mkInformation);
    QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption),
             QGuiApplication::applicationDisplayName());
    QTest::mouseClick(chooser.btnCancel, Qt::LeftButton);
    QVERIFY(chooser.Result().empty());
    QVERIFY(!chooser.isVisible());
}

void TWindowsTest::chooserOpensAtTheGivenFolder() {
    TFreshFolders folders;
    // The start folder is two levels below home, so the tree has to expand its parent to show it.
    const QString start = folders.Home() + QStringLiteral("/videos/out");
    QVERIFY(QDir().mkpath(start));
    TfmDirectory chooser;
    chooser.SetStartFolder(start.toStdString());
    chooser.show();
    QCOMPARE(QString::fromStdString(chooser.SelectedPath()), start);
    QCOMPARE(chooser.edtPath->text(), start);
    QVERIFY(chooser.stview_selectdir->isExpanded(chooser.stview_selectdir->currentIndex().parent()));
    chooser.hide();
    // A folder that is gone: the home folder.
    chooser.SetStartFolder((folders.Home() + QStringLiteral("/gone")).toStdString());
    chooser.show();
    QCOMPARE(QString::fromStdString(chooser.SelectedPath()), folders.Home());
}

void TWindowsTest::chooserTakesATypedPath_data() {
    // The rows show a trailing slash being dropped and "~" being expanded, and each row gives the
    // number of questions asked.
    QTest::addColumn<QString>("typed"); // $HOME: the home folder
    QTest::addColumn<bool>("answer");   // to the question whether to create it
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("questions");
    QTest::newRow("existing") << "$HOME/videos/" << true << "$HOME/videos" << 0;
    QTest::newRow("with a tilde") << "~/videos" << true << "$HOME/videos" << 0;
    QTest::newRow("missing, created") << "$HOME/new/deep" << true << "$HOME/new/deep" << 1;
    // Declining to create the folder leaves an empty result and exactly one question.
    QTest::newRow("missing, not created") << "$HOME/new/deep" << false << "" << 1;
}

// The path can be typed; a missing folder is made when the user agrees.
void TWindowsTest::chooserTakesATypedPath() {
    QFETCH(QString, typed);
    QFETCH(bool, answer);
    QFETCH(QString, result);
    QFETCH(int, questions);
    TFreshFolders folders;
    QVERIFY(QDir().mkpath(folders.Home() + QStringLiteral("/videos")));
    // Both the typed path and the expected result are rewritten before typing, because the home
    // folder is only known at run time.
    typed.replace(QStringLiteral("$HOME"), folders.Home());
    result.replace(QStringLiteral("$HOME"), folders.Home());
    TfmDirectory chooser;
    chooser.show();
    // The edit box is cleared because the chooser fills it with the current path when shown.
    chooser.edtPath->clear();
    QTest::keyClicks(chooser.edtPath, typed);
    // The answer is set before the click because the question is asked while OK is being handled.
    Recorder().Answer = answer;
    QTest::mouseClick(chooser.btnOk, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(chooser.Result()), result);
    QCOMPARE(int(Recorder().Questions.size()), questions);
    // The chooser stays open exactly when there is no result, as in the declined row.
    QCOMPARE(chooser.isVisible(), result.isEmpty());
    if (!result.isEmpty()) QVERIFY(QFileInfo(result).isDir());
    // A refusal must create no part of the path, not even its first level "new".
    if (!answer) QVERIFY(!QFileInfo::exists(folders.Home() + QStringLiteral("/new")));
}

void TWindowsTest::chooserMakesNewFolders() {
    TFreshFolders folders;
    TfmDirectory chooser;
    chooser.show();
    for (const QString& name : {QStringLiteral("New Folder"), QStringLiteral("New Folder 2")}) {
        // Home is selected again on each pass because the previous click leaves the newly made
        // folder selected; the second folder must be named "New Folder 2".
        chooser.SelectPath(folders.Home().toStdString());
        QTest::mouseClick(chooser.btnNewFolder, Qt::LeftButton);
        QVERIFY(QFileInfo(folders.Home() + '/' + name).isDir());
        QCOMPARE(QString::fromStdString(chooser.SelectedPath()), folders.Home() + '/' + name);
    }
    QVERIFY(Recorder().Messages.empty());
}

void TWindowsTest::ordinaryFolderIsNoOpticalDisc() {
    QTemporaryDir dir;
    // Both an existing temporary folder and a path that does not exist must report no disc.
    QVERIFY(!IsOnOpticalDisc(dir.path().toStdString()));
    QVERIFY(!IsOnOpticalDisc("/no/such/folder"));
}

void TWindowsTest::splashPicture_data() {
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QSize>("size");
    // Without a file the built-in picture gives 399x239; with the 320x200 file, both the window
    // and the pixmap take that size.
    QTest::newRow("built-in picture") << false << QSize(399, 239);
    QTest::newRow("skin picture") << true << QSize(320, 200);
}

void TWindowsTest::splashPicture() {
    QFETCH(bool, withFile);
    QFETCH(QSize, size);
    QTemporaryDir skin;
    if (withFile) {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(skin.path() + QStringLiteral("/devurezorev.jpg")));
    }
    const QString previous = Skin().Folder();
    // The skin folder is changed only around construction and show(), and restored before the
    // checks, so the cover must have read its picture by then.
    Skin().SetFolder(skin.path());
    TfrmCover cover;
    cover.show();
    Skin().SetFolder(previous);
    QCOMPARE(cover.PictureFromFile(), withFile);
    QCOMPARE(cover.size(), size);
    QCOMPARE(cover.imgCover->pixmap().size(), size);
    QVERIFY(cover.windowFlags() & Qt::FramelessWindowHint);
    // The cover is frameless and its timer ticks every 1000 ms.
    QCOMPARE(cover.tmr1->interval(), 1000);
}

void TWindowsTest::splashClosesOnceTheMainWindowShows() {
    QWidget main;
    TfrmCover cover;
    cover.SetMainWindow(&main);
    cover.show();
    // tmr1Timer is called directly rather than waiting for the timer: the cover stays while the
    // main window is hidden and closes on the first tick after it is shown.
    cover.tmr1Timer();
    QVERIFY(cover.isVisible());
    main.show();
    cover.tmr1Timer();
    QVERIFY(!cover.isVisible());
}

void TWindowsTest::aboutShowsTitleVersionAndLink() {
    TFreshFolders folders;
    auto window = std::make_unique<TfrmMain>();
    window->show();
    TfrmAbout about;
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.lblAppNameVer->text(),
             QString::fromStdString(GlobalObject->ProductTitle() + GlobalObject->VersionText()));
    QVERIFY(about.lblLink->text().contains(QString::fromStdString(GlobalObject->WebsiteUrl())));
    emit about.lblLink->linkActivated(QString::fromStdString(GlobalObject->WebsiteUrl()));
    // Activating the link must open the website exactly once, as recorded by Recorder().
    QCOMPARE(Recorder().Opened, std::vector<std::string>{GlobalObject->WebsiteUrl()});
    // The "&Ok" button must close the about box.
    QCOMPARE(about.btn1->text(), QStringLiteral("&Ok"));
    QTest::mouseClick(about.btn1, Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

// The test class is registered with the application test runner, and the .moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
REGISTER_APP_TEST(TWindowsTest);
#include "WindowsTest.moc"
