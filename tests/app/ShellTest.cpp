// The main window's start, settings, folder commands, menus, error report and close.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "ErrorReport.h"
#include "FFmpegException.h"
#include "FormatPicker.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "LvFilesRecord.h"
#include "MainThread.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "QtInterfaceServices.h"
#include "Tracker2.h"
#include "VideoPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A fresh main window, already shown, owned by the caller; each test declares it after
// TFreshFolders, so the window is destroyed first.
std::unique_ptr<TfrmMain> shownMainWindow() {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    return window;
}

} // namespace

// Each private slot is a Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TShellTest : public QObject {
    Q_OBJECT
  private slots:
    void firstStartWritesTheFolderKeys();
    void writableFolderIsKept();
    void damagedProfileIsReplacedWhenTheUserAgrees_data();
    void damagedProfileIsReplacedWhenTheUserAgrees();
    void settingsItCannotUseAreSaidOnce_data();
    void settingsItCannotUseAreSaidOnce();
    void volumeStartPosition_data();
    void volumeStartPosition();
    void muteStartsFromTheSettings();
    void captionShowsTitleAndVersion();
    void previewPanelKeepsItsPlaces();
    void browse_data();
    void browse();
    void openShowsTheStoredFolder();
    void typedOutputFolder_data();
    void typedOutputFolder();
    void fullStopRule_data();
    void fullStopRule();
    void reportIconByExceptionKind();
    void menuButtonSecondClickCloses();
    void editMenuNeedsASelectedRow();
    void addressesOpenWithTheDesktop();
    void addressThatCannotBeOpenedIsShown();
    void closeAsksFirst_data();
    void closeAsksFirst();
    void globalObjectSetters_data();
    void globalObjectSetters();
    void rightChars_data();
    void rightChars();
    void formatSeconds_data();
    void formatSeconds();
    void formatMicroseconds_data();
    void formatMicroseconds();
    void workerCallsRunInTheEventLoop();
    void choiceButtonsShowTheirWholeCaptions();
};

void TShellTest::firstStartWritesTheFolderKeys() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    // With no settings file, both output folders default to videoconverter under the home folder.
    const QString expected = folders.Home() + QStringLiteral("/videoconverter");
    TIniFile settings(folders.SettingsFile());
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "OutPutDir", "")), expected);
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "SnapOutPutDir", "")), expected);
    // The section holds only these two keys, in this order.
    QCOMPARE(settings.ReadSection("settings"), (std::vector<std::string>{"OutPutDir", "SnapOutPutDir"}));
    QCOMPARE(window->edDirectory->text(), expected);
    QVERIFY(!window->edDirectory->isReadOnly());
    // The profile file is installed beside the settings file.
    QVERIFY(QFile::exists(folders.Config() + QStringLiteral("/quintor/quintorflvformat.ini")));
    QVERIFY(Recorder().Messages.empty());
}

void TShellTest::writableFolderIsKept() {
    TFreshFolders folders;
    const QString output = folders.Home() + QStringLiteral("/out");
    QDir().mkpath(output);
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile settings(folders.SettingsFile());
    settings.WriteString("settings", "OutPutDir", output.toStdString());
    // /proc stands for a folder that cannot be written; the window replaces it with the default,
    // while the writable OutPutDir is kept.
    settings.WriteString("settings", "SnapOutPutDir", "/proc");
    auto window = shownMainWindow();
    QCOMPARE(window->edDirectory->text(), output);
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "OutPutDir", "")), output);
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "SnapOutPutDir", "")),
             folders.Home() + QStringLiteral("/videoconverter"));
}

void TShellTest::damagedProfileIsReplacedWhenTheUserAgrees_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TShellTest::damagedProfileIsReplacedWhenTheUserAgrees() {
    QFETCH(bool, answer);
    TFreshFolders folders;
    const QString profile = folders.Config() + QStringLiteral("/quintor/quintorflvformat.ini");
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    // A profile this short is treated as damaged.
    const QByteArray damaged = "[formatInfo0]\nFormat=flv\n";
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // The answer the recorder gives to the next question.
    Recorder().Answer = answer;
    auto window = shownMainWindow();
    // Exactly one question, naming the profile's path.
    QCOMPARE(Recorder().Questions.size(), size_t(1));
    const std::string question = Recorder().Questions[0];
    QVERIFY2(question.find("The format profile " + profile.toStdString() + " is damaged") !=
                 std::string::npos,
             question.c_str());
    QFile file(profile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // Only an accepted replacement holds the installed profile, recognised by its formatInfo102
    // section.
    QCOMPARE(now.contains("[formatInfo102]"), answer);
    // A backup exists only after a yes, and it holds the damaged bytes unchanged.
    QCOMPARE(QFile::exists(profile + QStringLiteral(".bak")), answer);
    if (answer) {
        QFile kept(profile + QStringLiteral(".bak"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }
    QVERIFY(Recorder().Messages.empty());
}

// What the window would otherwise pass over in silence is said once when it shows: a settings file too
// large to read (kept as it is), a stored format code of no format beside a caption of one (the caption's
// format is the one shown and used), a settings folder that cannot be written (the installed profile is
// read).
void TShellTest::settingsItCannotUseAreSaidOnce_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("said");
    // 5 << 20 bytes is 5 MiB of filler after the leading semicolon, well past the 4096 KB limit
    // the message names.
    QTest::newRow("too large") << QByteArray("[settings]\nFormatCode=204\n;") + QByteArray(5 << 20, 'x')
                               << false << "it is larger than 4096 KB";
    QTest::newRow("format code of no format")
        << QByteArray("[settings]\nFormatCode=abc\nFormatName=WAV - Waveform Audio (*.wav)\n") << false
        << "names no format; the format FormatName names, \"WAV - Waveform Audio (*.wav)\" (code 204), is "
           "used.";
    // An empty settings array writes no file; the unwritable folder is the only problem in that
    // row.
    QTest::newRow("folder not writable") << QByteArray() << true << "Settings cannot be saved: the folder ";
}

void TShellTest::settingsItCannotUseAreSaidOnce() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, said);
    TFreshFolders folders;
    const QString file = QString::fromStdString(folders.SettingsFile());
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    if (!settings.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(settings);
    }
    if (folderIsAFile) {
        // A plain file is made and XDG_CONFIG_HOME is pointed at it, so the settings folder cannot
        // be created there.
        const QString notAFolder = folders.Home() + QStringLiteral("/afile");
        QFile(notAFolder).open(QIODevice::WriteOnly);
        qputenv("XDG_CONFIG_HOME", notAFolder.toLocal8Bit());
    }
    auto window = shownMainWindow();
    // Exactly one message for each problem.
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QVERIFY2(Recorder().Messages[0].Text.find(said.toStdString()) != std::string::npos,
             Recorder().Messages[0].Text.c_str());
    // Only the too-large row is over 1 MiB; its file must still hold every byte written.
    if (settings.size() > (1 << 20)) { // not read, so kept as it is
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), settings);
    }
    if (settings.contains("FormatName"))
        QCOMPARE(window->edt1->text(), QStringLiteral("WAV - Waveform Audio (*.wav)"));
    // With the settings folder unusable, the profile is read from beside the program.
    if (folderIsAFile)
        QCOMPARE(QString::fromStdString(GlobalObject->ProfileFile()),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/quintorflvformat.ini"));
}

void TShellTest::volumeStartPosition_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("position");
    // The volume slider runs from 0 to 128. Values outside that range, like 200, -1 and 129, start
    // at 64, and values inside it are taken as stored.
    QTest::newRow("absent") << QString() << TPreviewPanel::VolumeFresh; // a fresh user hears the preview
    QTest::newRow("200") << "200" << 64;
    QTest::newRow("-1") << "-1" << 64;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("128") << "128" << 128;
    QTest::newRow("100") << "100" << 100;
    QTest::newRow("129") << "129" << 64;
}

void TShellTest::volumeStartPosition() {
    QFETCH(QString, stored);
    QFETCH(int, position);
    TFreshFolders folders;
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile settings(folders.SettingsFile());
    // A null QString marks the absent row, so no key is written; isNull tells it apart from an
    // empty value.
    if (!stored.isNull()) settings.WriteString("settings", "volume", stored.toStdString());
    auto window = shownMainWindow();
    QCOMPARE(window->PreviewPanel->trcVolume->Min(), 0);
    QCOMPARE(window->PreviewPanel->trcVolume->Max(), 128);
    QCOMPARE(window->PreviewPanel->trcVolume->PositionL(), position);
    QCOMPARE(window->PreviewPanel->VUZivozo.AudioVolume(), position);
    // Showing stores nothing; moving the slider does.
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "volume", "")), stored);
    // Moving the slider both stores the new volume and passes it to the player.
    window->PreviewPanel->trcVolume->SetPositionL(17);
    QCOMPARE(settings.ReadInteger("settings", "volume", -5), 17);
    QCOMPARE(window->PreviewPanel->VUZivozo.AudioVolume(), 17);
}

void TShellTest::muteStartsFromTheSettings() {
    TFreshFolders folders;
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile settings(folders.SettingsFile());
    settings.WriteInteger("settings", "mute", 1);
    auto window = shownMainWindow();
    // The button's tag property holds the mute state, 1 for muted.
    QCOMPARE(window->PreviewPanel->imgbtnMute->property("tag").toInt(), 1);
    QVERIFY(window->PreviewPanel->VUZivozo.Mute());
    QTest::mouseClick(window->PreviewPanel->imgbtnMute, Qt::LeftButton);
    QCOMPARE(window->PreviewPanel->imgbtnMute->property("tag").toInt(), 0);
    QVERIFY(!window->PreviewPanel->VUZivozo.Mute());
    // One click unmutes the player and writes 0 back to the settings.
    QCOMPARE(settings.ReadInteger("settings", "mute", -1), 0);
}

void TShellTest::captionShowsTitleAndVersion() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    QCOMPARE(window->lbl_appname->text(), QStringLiteral("Quintor DVD to FLV Zizaziror 1.000 "));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quintor DVD to FLV Zizaziror"));
    // The window opens at a fixed 914 x 566 size.
    QCOMPARE(window->size(), QSize(914, 566));
    // The preview starts stopped.
    QVERIFY(window->PreviewPanel->imgbtnPlay->isEnabled());
    QVERIFY(!window->PreviewPanel->imgbtnPause->isEnabled());
    QVERIFY(!window->PreviewPanel->imgbtnStop->isEnabled());
    QVERIFY(!window->PreviewPanel->imgbtnSnap->isEnabled());
    QVERIFY(!window->PreviewPanel->trcPreview->isEnabled());
}

void TShellTest::previewPanelKeepsItsPlaces() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    const struct {
        const char* Name;
        QRect Place; // in the main window
    } places[] = {
        {"pan1", {516, 134, 370, 240}},         {"lblTime", {786, 382, 54, 16}},
        {"lblPTS", {842, 382, 54, 16}},         {"trcPreview", {514, 400, 380, 20}},
        {"imgbtnPrevious", {514, 432, 39, 25}}, {"imgbtnPlay", {553, 432, 39, 25}},
        {"imgbtnPause", {592, 432, 39, 25}},    {"imgbtnStop", {631, 432, 39, 25}},
        {"imgbtnNext", {670, 432, 39, 25}},     {"imgbtnSnap", {719, 432, 35, 24}},
        {"imgbtnMute", {782, 434, 24, 21}},     {"trcVolume", {815, 435, 83, 20}},
    };
    for (const auto& place : places) {
        auto* control = window->PreviewPanel->findChild<QWidget*>(QString::fromLatin1(place.Name));
        QVERIFY2(control, place.Name);
        // Each control's top-left corner is mapped into main-window coordinates, so the places
        // hold however the panel itself is placed.
        QCOMPARE(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size()), place.Place);
    }
    QCOMPARE(window->PreviewPanel->pan1->palette().color(QPalette::Window), QColor(Qt::black));
}

void TShellTest::browse_data() {
    // An empty chosen path means the dialog was cancelled.
    QTest::addColumn<QString>("chosen"); // "$HOME" and "$TEMP" stand for the test's folders
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // empty: unchanged
    QTest::newRow("cancel") << ""
                            << ""
                            << "";
    QTest::newRow("unchanged folder") << "$HOME/videoconverter"
                                      << ""
                                      << "";
    // The root folder and three-character paths are refused as not valid.
    QTest::newRow("root") << "/"
                          << "The path / is not a valid directory."
                          << "";
    QTest::newRow("three characters") << "/ab"
                                      << "The path /ab is not a valid directory."
                                      << "";
    QTest::newRow("writable") << "$TEMP"
                              << ""
                              << "$TEMP";
    // An unwritable or missing folder gives a permission warning, and the default folder stays
    // stored.
    QTest::newRow("unwritable") << "/proc"
                                << "You login as $USER .You don't have permission to write to directory:/proc"
                                << "$HOME/videoconverter";
    QTest::newRow("missing")
        << "$TEMP/missing"
        << "You login as $USER .You don't have permission to write to directory:$TEMP/missing"
        << "$HOME/videoconverter";
}

void TShellTest::browse() {
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    TFreshFolders folders;
    QTemporaryDir temp;
    // Replaces the placeholders in a row with real paths; the login name is trimmed before use.
    auto expand = [&](QString text) {
        return text.replace(QStringLiteral("$HOME"), folders.Home())
            .replace(QStringLiteral("$TEMP"), temp.path())
            .replace(QStringLiteral("$USER"),
                     QString::fromStdString(TGlobalObject::LoginUserName()).trimmed());
    };
    auto window = shownMainWindow();
    TIniFile settings(folders.SettingsFile());
    const std::string before = settings.ReadString("settings", "OutPutDir", "");
    // Replaces the folder dialog, so the click returns the row's path without any dialog
    // appearing.
    window->ChooseOutputFolder = [&] { return expand(chosen).toStdString(); };
    // Clears messages raised while the window started, so only the browse's own messages are
    // compared.
    Recorder().Clear();
    QTest::mouseClick(window->btnBrows, Qt::LeftButton);
    QCOMPARE(RecordedMessageTexts(), message.isEmpty() ? QStringList() : QStringList{expand(message)});
    if (!message.isEmpty())
        QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), QStringLiteral("Warning"));
    // An empty stored column expects the value read before the click.
    const QString expected = stored.isEmpty() ? QString::fromStdString(before) : expand(stored);
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "OutPutDir", "")), expected);
    QCOMPARE(window->edDirectory->text(), expected);
}

void TShellTest::typedOutputFolder_data() {
    QTest::addColumn<QString>("typed"); // $HOME: the home folder
    QTest::addColumn<bool>("answer");   // to the question whether to create it
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // empty: unchanged
    QTest::newRow("existing") << "$HOME/videos" << true << ""
                              << "$HOME/videos";
    // Surrounding blanks are trimmed, a leading ~ becomes the home folder and the trailing slash
    // is dropped.
    QTest::newRow("tilde and slash") << " ~/videos/ " << true << ""
                                     << "$HOME/videos";
    // A missing folder causes a question; a yes creates it and stores it, while a no changes
    // nothing.
    QTest::newRow("missing, created") << "$HOME/new" << true << ""
                                      << "$HOME/new";
    QTest::newRow("missing, not created") << "$HOME/new" << false << ""
                                          << "";
    // A relative path and a file are refused with the same message; an emptied field changes
    // nothing and raises no message.
    QTest::newRow("relative") << "videos" << true << "The path videos is not a valid directory."
                              << "";
    QTest::newRow("a file") << "$HOME/file.txt" << true << "The path $HOME/file.txt is not a valid directory."
                            << "";
    QTest::newRow("emptied") << "" << true << ""
                             << "";
}

// The Output Directory field takes a typed folder when it is left.
void TShellTest::typedOutputFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, answer);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    TFreshFolders folders;
    const auto expand = [&](QString text) { return text.replace(QStringLiteral("$HOME"), folders.Home()); };
    QVERIFY(QDir().mkpath(folders.Home() + QStringLiteral("/videos")));
    QFile file(folders.Home() + QStringLiteral("/file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto window = shownMainWindow();
    TIniFile settings(folders.SettingsFile());
    const QString before = QString::fromStdString(settings.ReadString("settings", "OutPutDir", ""));
    Recorder().Clear();
    Recorder().Answer = answer;
    window->edDirectory->setText(expand(typed));
    // Emits the signal the field sends when it is left, without moving focus.
    emit window->edDirectory->editingFinished();
    QCOMPARE(RecordedMessageTexts(), message.isEmpty() ? QStringList() : QStringList{expand(message)});
    const QString expected = stored.isEmpty() ? before : expand(stored);
    QCOMPARE(QString::fromStdString(settings.ReadString("settings", "OutPutDir", "")), expected);
    QCOMPARE(window->edDirectory->text(), expected);
    // A stored folder must exist as a directory afterwards, so a yes really created it.
    if (!stored.isEmpty()) QVERIFY(QFileInfo(expected).isDir());
    // A declined folder must not have been created.
    if (!answer) QVERIFY(!QFileInfo::exists(folders.Home() + QStringLiteral("/new")));
}

void TShellTest::openShowsTheStoredFolder() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    Recorder().Clear();
    QTest::mouseClick(window->btnOpen, Qt::LeftButton);
    // The Open button opens the stored output folder, recorded once.
    QCOMPARE(Recorder().Opened,
             (std::vector<std::string>{(folders.Home() + "/videoconverter").toStdString()}));
}

void TShellTest::fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is appended unless the text ends in a full stop, an exclamation mark, a blank or
    // a comma, or is empty; a question mark or a slash still gets one.
    QTest::newRow("letter") << "Cannot open"
                            << "Cannot open.";
    QTest::newRow("digit") << "Error 5"
                           << "Error 5.";
    QTest::newRow("question mark") << "Why?"
                                   << "Why?.";
    QTest::newRow("slash") << "path/"
                           << "path/.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("blank") << "Trailing "
                           << "Trailing ";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("empty") << ""
                           << "";
}

void TShellTest::fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(ErrorReportText(message.toStdString())), shown);
}

void TShellTest::reportIconByExceptionKind() {
    TFreshFolders folders;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Title"));
    // An FFmpegException is reported as a warning, and any other exception as an error.
    ReportException(std::make_exception_ptr(FFmpegException("Codec not found")));
    ReportException(std::make_exception_ptr(std::runtime_error("Out of memory")));
    QCOMPARE(Recorder().Messages.size(), size_t(2));
    // The caption is the application's display name, set to Title above.
    QCOMPARE(Recorder().Messages[0].Caption, std::string("Title"));
    QCOMPARE(Recorder().Messages[0].Text, std::string("Codec not found."));
    QCOMPARE(Recorder().Messages[0].Kind, mkWarning);
    QCOMPARE(Recorder().Messages[1].Text, std::string("Out of memory."));
    QCOMPARE(Recorder().Messages[1].Kind, mkError);
}

void TShellTest::menuButtonSecondClickCloses() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    QTest::mouseClick(window->menubtnFile, Qt::LeftButton);
    QVERIFY(window->MenuOpen(window->menubtnFile));
    QVERIFY(window->pmFile->isVisible());
    // A second click on the same button closes the menu it opened.
    QTest::mouseClick(window->menubtnFile, Qt::LeftButton);
    QVERIFY(!window->MenuOpen(window->menubtnFile));
    QVERIFY(!window->pmFile->isVisible());
    // Closing the menu by other means clears the flag too, so the next click opens it again.
    QTest::mouseClick(window->menubtnHelp, Qt::LeftButton);
    window->pmHelp->hide();
    QVERIFY(!window->MenuOpen(window->menubtnHelp));
    QTest::mouseClick(window->menubtnHelp, Qt::LeftButton);
    QVERIFY(window->pmHelp->isVisible());
    window->pmHelp->hide();
    // The File menu's entries.
    QStringList captions;
    for (QAction* action : window->pmFile->actions())
        captions << action->text();
    // The empty caption is the separator between Start and Settings.
    QCOMPARE(captions, (QStringList{"&Add", "&Clear", "&Start", "", "Se&ttings", "&Exit"}));
}

void TShellTest::editMenuNeedsASelectedRow() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    QVERIFY(window->pmEdit->isVisible());
    // With no rows, all three entries are disabled.
    QVERIFY(!window->mnuCrop->isEnabled());
    QVERIFY(!window->mnuTrim->isEnabled());
    QVERIFY(!window->mnuWaterMark->isEnabled());
    window->pmEdit->hide();
    window->Rows.Add("DVD Title 1", {}, std::make_unique<TlvFilesRecord>());
    QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    // A row that exists but is not selected still leaves Trim disabled.
    QVERIFY(!window->mnuTrim->isEnabled());
    window->pmEdit->hide();
    window->Rows.Select(0);
    QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    QVERIFY(window->mnuCrop->isEnabled());
    QVERIFY(window->mnuTrim->isEnabled());
    QVERIFY(window->mnuWaterMark->isEnabled());
    // The doubled ampersand shows as one ampersand in the menu, where a single one marks the
    // shortcut letter.
    QCOMPARE(window->mnuWaterMark->text(), QStringLiteral("&Video Effect && Water Mark"));
    window->pmEdit->hide();
    // The same menu opens on a right click in the source list.
    QTest::mousePress(window->lvFiles->viewport(), Qt::RightButton, {}, QPoint(60, 5));
    QVERIFY(window->pmEdit->isVisible());
    window->pmEdit->hide();
}

void TShellTest::addressesOpenWithTheDesktop() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    Recorder().Clear();
    QTest::mouseClick(window->menubtnWebsite, Qt::LeftButton);
    window->mnuHelp->trigger();
    // The website button and the Help entry each record their address, in click order.
    QCOMPARE(Recorder().Opened,
             (std::vector<std::string>{GlobalObject->WebsiteUrl(), GlobalObject->HelpUrl()}));
    // Both are pages of the user guide shipped beside the program.
    for (const std::string& page : {GlobalObject->HelpUrl(), GlobalObject->WebsiteUrl()}) {
        QFile file(QString::fromStdString(page));
        QVERIFY2(file.open(QIODevice::ReadOnly), page.c_str());
        QVERIFY(file.readAll().contains("Quintor DVD Converter"));
    }
    // The guide includes the main window picture.
    QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/guide/docs/main_window.png")));
}

// When the desktop cannot open a folder or an address, the user is given it to open by hand.
void TShellTest::addressThatCannotBeOpenedIsShown() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    // Every folder or address now fails to open, so each command must show its target instead.
    InterfaceServices().OpenFolderOrAddress = [](const std::string&) { return false; };
    Recorder().Clear();
    window->mnuHelp->trigger();
    QTest::mouseClick(window->btnOpen, Qt::LeftButton);
    // Reinstalled only after both commands ran, so the failing opener stays in place for both.
    Recorder().Install();
    const QStringList texts = RecordedMessageTexts();
    // One message for the help address and one for the output folder, in that order.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].contains(QString::fromStdString(GlobalObject->HelpUrl())), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains(folders.Home() + QStringLiteral("/videoconverter")), qPrintable(texts[1]));
}

void TShellTest::closeAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TShellTest::closeAsksFirst() {
    QFETCH(bool, answer);
    TFreshFolders folders;
    auto window = shownMainWindow();
    // Changes the picker's group state, so a saved state can be told from the one read at start.
    window->FormatPicker->List()->ExpandGroup(0);
    Recorder().Answer = answer;
    QTest::mouseClick(window->btnExit, Qt::LeftButton);
    QCOMPARE(Recorder().Questions, (std::vector<std::string>{"Do you really want to exit?"}));
    // A yes closes the window and clears GlobalObject; a no leaves both as they were.
    QCOMPARE(window->isVisible(), !answer);
    QCOMPARE(GlobalObject != nullptr, !answer);
    TIniFile settings(folders.SettingsFile());
    // Accepted: the picker's group states are saved.
    QCOMPARE(settings.SectionExists("lstformat"), answer);
    if (answer) {
        // The group flags are saved under their indexes. Each default passed to ReadBool is the
        // opposite of the expected value, so a missing key fails the check.
        QCOMPARE(settings.ReadBool("lstformat", "0", true), false);
        QCOMPARE(settings.ReadBool("lstformat", "1", false), true);
        QCOMPARE(settings.ReadBool("lstformat", "2", false), true);
    }
}

void TShellTest::globalObjectSetters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    // Whether each setter takes the value: a settings file of 3 characters is refused and one of 4
    // taken, a profile file of 3 is refused and one of 5 taken, and empty texts are refused.
    QTest::newRow("settings file of 3") << "SettingsFile"
                                        << "/ab" << false;
    QTest::newRow("settings file of 4") << "SettingsFile"
                                        << "/abc" << true;
    QTest::newRow("profile file of 3") << "ProfileFile"
                                       << "a.i" << false;
    QTest::newRow("profile file of 5") << "ProfileFile"
                                       << "/a.in" << true;
    QTest::newRow("empty title") << "ProductTitle"
                                 << "" << false;
    QTest::newRow("title") << "ProductTitle"
                           << "T" << true;
    QTest::newRow("empty version") << "VersionText"
                                   << "" << false;
    QTest::newRow("version") << "VersionText"
                             << " 1.000 " << true;
    QTest::newRow("empty help") << "HelpUrl"
                                << "" << false;
    QTest::newRow("empty website") << "WebsiteUrl"
                                   << "" << false;
    QTest::newRow("website") << "WebsiteUrl"
                             << "x" << true;
}

void TShellTest::globalObjectSetters() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    struct TField {
        const char* Name;
        // Pointers to the setter and getter of one field, so a single loop tests every field.
        void (TGlobalObject::*Set)(const std::string&);
        const std::string& (TGlobalObject::*Get)() const;
    };
    const TField fields[] = {
        {"HelpUrl", &TGlobalObject::SetHelpUrl, &TGlobalObject::HelpUrl},
        {"SettingsFile", &TGlobalObject::SetSettingsFile, &TGlobalObject::SettingsFile},
        {"ProfileFile", &TGlobalObject::SetProfileFile, &TGlobalObject::ProfileFile},
        {"ProductTitle", &TGlobalObject::SetProductTitle, &TGlobalObject::ProductTitle},
        {"VersionText", &TGlobalObject::SetVersionText, &TGlobalObject::VersionText},
        {"WebsiteUrl", &TGlobalObject::SetWebsiteUrl, &TGlobalObject::WebsiteUrl},
    };
    for (const TField& f : fields) {
        if (field != QLatin1String(f.Name)) continue;
        TGlobalObject global;
        (global.*f.Set)("previous");
        (global.*f.Set)(value.toStdString());
        QCOMPARE(QString::fromStdString((global.*f.Get)()), taken ? value : QStringLiteral("previous"));
        return;
    }
    // Reached only if the data names a field missing from the table.
    QFAIL("unknown field");
}

void TShellTest::rightChars_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");
    // RightChars keeps the last count characters. A text shorter than count comes back whole, and
    // a count of 0 gives an empty string.
    QTest::newRow("last one") << "/tmp/" << 1 << "/";
    QTest::newRow("shorter text") << "ab" << 5 << "ab";
    QTest::newRow("none") << "abc" << 0 << "";
    QTest::newRow("three") << "abcdef" << 3 << "def";
}

void TShellTest::rightChars() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, result);
    QCOMPARE(QString::fromStdString(TGlobalObject::RightChars(text.toStdString(), uint16_t(count))), result);
}

void TShellTest::formatSeconds_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // Formats as H:MM:SS with unpadded hours. 3725 s is 1 h, 2 min, 5 s.
    QTest::newRow("3725") << 3725.0 << "1:02:05";
    QTest::newRow("zero") << 0.0 << "0:00:00";
    QTest::newRow("59") << 59.0 << "0:00:59";
    QTest::newRow("ten hours") << 36000.0 << "10:00:00";
    // RoundSeconds rounds halves to even, so 5400.5 becomes 5400 (1:30:00) and 5401.5 becomes 5402
    // (1:30:02); negative values give 0:00:00.
    QTest::newRow("tie to even down") << 5400.5 << "1:30:00";
    QTest::newRow("tie to even up") << 5401.5 << "1:30:02";
    QTest::newRow("below half") << 6.49 << "0:00:06";
    QTest::newRow("negative") << -5.0 << "0:00:00";
}

void TShellTest::formatSeconds() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatSeconds(RoundSeconds(seconds))), text);
}

void TShellTest::formatMicroseconds_data() {
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00.000");
    QTest::newRow("below a millisecond") << qint64(999) << QStringLiteral("00:00:00.000");
    // Milliseconds are cut off, not rounded, so 1999999 µs shows .999.
    QTest::newRow("milliseconds truncated") << qint64(1999999) << QStringLiteral("00:00:01.999");
    QTest::newRow("minutes") << qint64(61500000) << QStringLiteral("00:01:01.500");
    // Hours do not wrap at 24: 90061001000 µs is 90061.001 s, which is 25 h, 1 min and 1.001 s.
    QTest::newRow("hours not wrapped") << qint64(90061001000) << QStringLiteral("25:01:01.001");
    QTest::newRow("negative") << qint64(-1) << QStringLiteral("00:00:00.000");
}

void TShellTest::formatMicroseconds() {
    QFETCH(qint64, microseconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatMicroseconds(microseconds)), text);
}

void TShellTest::workerCallsRunInTheEventLoop() {
    std::atomic<bool> ranOnInterfaceThread{false};
    std::atomic<bool> done{false};
    // The worker thread queues a call for the main thread and flags when it has returned.
    std::thread worker([&] {
        // IsMainThread is checked inside the queued call, so the check tells which thread ran it.
        CallInMainThread([&] { ranOnInterfaceThread = IsMainThread(); });
        done = true;
    });
    // Blocks until the queued call wakes the event loop; no timing involved.
    while (!ranOnInterfaceThread)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Joined only after the call has run on the main thread.
    worker.join();
    QVERIFY(done);
}

// The finish summary's box as the desktop shows it, with the skin: every button shows its whole caption.
void TShellTest::choiceButtonsShowTheirWholeCaptions() {
    // Uses the real Qt services, so a real message box appears and is laid out with the skin.
    InstallQtInterfaceServices();
    // Starts as "no box", so the final check fails if no modal box was found.
    QStringList clipped{QStringLiteral("no box")};
    // A zero-delay timer fires inside the box's modal loop. It records the clipped controls, then
    // clicks the last button, Close.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        clipped = ClippedControls(box);
        box->buttons().last()->click();
    });
    const int chosen =
        AskChoice("Conversion finished", "All 2 titles were converted.", {"Open Output Folder", "Close"});
    // Puts the recorder back for the tests that follow.
    Recorder().Install();
    // Close is the second choice, index 1.
    QCOMPARE(chosen, 1);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(' ')));
}

REGISTER_APP_TEST(TShellTest);
#include "ShellTest.moc"
