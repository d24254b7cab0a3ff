// The output settings dialog on a profile file of the test's own: loading, key filters, field
// corrections, Default, OK and Cancel.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "FormatCatalogue.h"
#include "FormatPicker.h"
#include "IniFile.h"
#include "NumberText.h"
#include "Platform.h"
#include "SettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <map>
#include <memory>
#include <string>

namespace {

// The settings file of the fresh folders, its folder made (as the program's start does).
std::string settingsFile(const TFreshFolders& folders) {
    const std::string file = folders.SettingsFile();
    // QFileInfo::path() drops the file name, and mkpath makes every missing folder on the way and
    // also succeeds when the folder already exists, so calling this more than once for the same
    // folders does no harm.
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
    return file;
}

// Format codes of the test profile, each naming a section formatInfo<code> both in profileSections
// and in the user's settings file. The video format has full lists, the audio one sets every video
// list to null, the next sets its audio bit rate to null, and the last has no Volume key.
constexpr int videoCode = 104;
constexpr int audioCode = 200;
constexpr int noBitRateCode = 204;
constexpr int noVolumeCode = 206;

using TValues = std::map<std::string, std::string>;

// Both levels are std::map, so the profile is written with sections in ascending code order (104,
// 200, 204, 206) and each section's keys sorted by name, not in the order listed here. The i-keys
// are zero-based indices into the comma-separated lists: for the video format iVideoSize=1 picks
// 640x480 and iVideoBitRate=2 picks 1024.
const std::map<int, TValues> profileSections = {
    {videoCode,
     {{"Format", "avi"},
      {"FileExt", "avi"},
      {"VideoSize", "320x240,640x480,as source"},
      {"VideoBitRate", "512,800,1024"},
      {"FrameRate", "25,29.97"},
      {"VideoEncoder", "mpeg-4,h264,foo"},
      {"AudioBitRate", "96,128"},
      {"SampleRate", "44100,48000"},
      {"AudioEncoder", "mp3,aac"},
      {"Channel", "mono 1 channel,stereo 2 channels"},
      {"Volume", "100%,110%,25%"},
      {"iVideoSize", "1"},
      {"iVideoBitRate", "2"},
      {"iFrameRate", "1"},
      {"iVideoEncoder", "1"},
      {"iAudioBitRate", "1"},
      {"iSampleRate", "1"},
      {"iAudioEncoder", "1"},
      {"iChannel", "1"},
      {"iVolume", "0"},
      {"paraBitExact", "TRUE"},
      {"paraMaxBitrate", "1500"},
      {"paraGop", "0"},
      {"paraCoder", "0"}}},
    {audioCode,
     {{"VideoSize", "null"},
      {"VideoBitRate", "null"},
      {"FrameRate", "null"},
      {"VideoEncoder", "null"},
      {"AudioBitRate", "64,128"},
      {"SampleRate", "44100"},
      {"AudioEncoder", "mp3"},
      {"Channel", "stereo 2 channels"},
      {"Volume", "100%"}}},
    {noBitRateCode,
     {{"VideoEncoder", "null"},
      {"AudioBitRate", "null"},
      {"SampleRate", "44100"},
      {"AudioEncoder", "pcm_s16"},
      {"Channel", "stereo 2 channels"},
      {"Volume", "100%"}}},
    {noVolumeCode, {{"VideoEncoder", "null"}, {"AudioEncoder", "ac-3"}, {"Channel", "stereo 2 channels"}}},
};

// The dialog on the test's profile, shown for the format of code.
class TDialogFixture {
  public:
    // Builds everything before the dialog loads: the profile file, then the format choice, then
    // the user's keys, and only then SetFiles and show, so the dialog reads a complete pair of
    // files. With an empty user map no keys are written for the code, which is the fresh-user
    // case.
    explicit TDialogFixture(int code, const TValues& user = {}) {
        profileFile_ = (folders_.Config() + QStringLiteral("/profile.ini")).toStdString();
        std::string text;
        // Each section becomes a header line [formatInfo<code>] followed by key=value lines, e.g.
        // [formatInfo206] then AudioEncoder=ac-3, Channel=stereo 2 channels, VideoEncoder=null.
        for (const auto& [sectionCode, values] : profileSections) {
            text += "[formatInfo" + std::to_string(sectionCode) + "]\n";
            for (const auto& [key, value] : values)
                text += key + "=" + value + "\n";
        }
        QFile profile(QString::fromStdString(profileFile_));
        // A failed open or write stops the whole run with qFatal, since every test built on this
        // fixture depends on the profile.
        if (!profile.open(QIODevice::WriteOnly) || profile.write(text.data(), qint64(text.size())) < 0)
            qFatal("cannot write the profile file");
        profile.close();
        TIniFile settings(SettingsFile());
        // Stores the choice with the caption FormatCodeCaption gives for the code, so the dialog
        // opens on that format.
        WriteFormatChoice(settings, FormatCodeCaption(code), code);
        // User keys go under the same section name the profile uses, formatInfo<code>, but in the
        // settings file.
        for (const auto& [key, value] : user)
            settings.WriteString("formatInfo" + std::to_string(code), key, value);
        Dialog.SetFiles(SettingsFile(), profileFile_);
        Dialog.show();
        // Messages raised while loading are dropped, so each test counts only the messages its own
        // actions cause.
        Recorder().Clear();
    }
    std::string SettingsFile() const { return settingsFile(folders_); }
    // Keys of the user's section as ReadSection returns them; an empty vector means nothing was
    // written for that code.
    std::vector<std::string> UserKeys(int code) const {
        return TIniFile(SettingsFile()).ReadSection("formatInfo" + std::to_string(code));
    }
    std::string User(int code, const std::string& key) const {
        return TIniFile(SettingsFile()).ReadString("formatInfo" + std::to_string(code), key, "<none>");
    }

    // Declared before Dialog, so the folders exist before the dialog is built and are destroyed
    // only after it.
    TFreshFolders folders_;
    std::string profileFile_;
    TfrmSettings Dialog;
};

// Sends a focus-out with the tab reason straight to the combo without moving the real focus; the
// dialog treats this reason as leaving the field, unlike the two reasons tried in
// aBadValueGivesOneMessage.
void leave(QComboBox* combo) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(combo, &event);
}

// Item texts in list order, so comparing the whole list also checks the order the dialog filled
// the combo in.
QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

// Qt Test runs each private slot as a test function; a slot named X_data supplies the rows for
// slot X, and X runs once per newRow.
class TSettingsDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void loadsTheListsAndTheUserChoices();
    void freshUserSeesTheProfileDefaults();
    void installedProfileKeepsEarlierFrameRates();
    void archiveFormatsOfferQualityAndSpeed();
    void frameSizeCorrections_data();
    void frameSizeCorrections();
    void fieldValidation_data();
    void fieldValidation();
    void keyFilters();
    void audioFormatDisablesTheVideoGroup();
    void pickerChangeLoadsTheNewFormat();
    void volumeItems_data();
    void volumeItems();
    void okWritesTheKeysInOrder();
    void doubleRateIsReadWrittenAndReset();
    void okValidatesBeforeWriting_data();
    void okValidatesBeforeWriting();
    void defaultSelectsTheProfileItems();
    void cancelWritesNothing();
    void pickingTheShownFormatKeepsTheEdits();
    void aBadValueGivesOneMessage();
    void okChecksTheFieldBeingTyped();
    void noControlClipsItsText();
};

void TSettingsDialogTest::loadsTheListsAndTheUserChoices() {
    // iVideoSize=-1 with paraVideoSize makes the size a typed value outside the list, and the zero
    // indices pick each list's first item: mpeg-4 and 512. The stored zoom pan shows as Pan and
    // Scan.
    TDialogFixture f(videoCode, {{"iVideoSize", "-1"},
                                 {"paraVideoSize", "400x300"},
                                 {"iVideoEncoder", "0"},
                                 {"iVideoBitRate", "0"},
                                 {"paraZoom", "pan"}});
    TfrmSettings& d = f.Dialog;
    QCOMPARE(d.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(d.size(), QSize(475, 370));
    QCOMPARE(d.edt1->text(), QStringLiteral("AVI Video (*.avi)"));
    QCOMPARE(items(d.cmbVideoSize), (QStringList{"320x240", "640x480", "as source"}));
    QCOMPARE(items(d.cmbZoom), (QStringList{"Full screen", "Letterbox", "Pan and Scan"}));
    QCOMPARE(d.cmbVideoSize->currentText(), QStringLiteral("400x300"));
    QCOMPARE(TfrmSettings::ItemIndexOf(d.cmbVideoSize), -1);
    QCOMPARE(d.cmbVideoEncoder->currentText(), QStringLiteral("mpeg-4"));
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("512"));
    QCOMPARE(d.cmbFrameRate->currentIndex(), 0); // the user's section is there: absent keys read as 0
    QCOMPARE(d.cmbZoom->currentText(), QStringLiteral("Pan and Scan"));
    // The profile's Volume list for this format has three items: 100%, 110% and 25%.
    QCOMPARE(d.cmbVolume->maxVisibleItems(), 3);
    QVERIFY(d.grpVideo->isEnabled() && d.cmbVideoSize->isEnabled());
    QVERIFY(d.cmbAudioEncoder->isEnabled());
}

void TSettingsDialogTest::freshUserSeesTheProfileDefaults() {
    // No user keys: each combo shows the item the profile's i-key picks, e.g. iVideoEncoder=1
    // gives h264 and iAudioEncoder=1 gives aac, and with no stored paraZoom the zoom is Letterbox.
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    QCOMPARE(d.cmbVideoSize->currentText(), QStringLiteral("640x480"));
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("1024"));
    QCOMPARE(d.cmbVideoEncoder->currentText(), QStringLiteral("h264"));
    QCOMPARE(d.cmbAudioEncoder->currentText(), QStringLiteral("aac"));
    QCOMPARE(d.cmbZoom->currentText(), QStringLiteral("Letterbox"));

    // A settings file without a stored format: the caption is the one of the format converted.
    TIniFile(f.SettingsFile()).EraseSection("settings");
    // Hiding and showing again makes the dialog load the settings anew, now without a stored
    // format.
    d.hide();
    d.show();
    QCOMPARE(d.PendingCode(), 1);
    QCOMPARE(d.edt1->text(), QStringLiteral("Flash SWF Format (*.swf)"));
}

// The installed profile offers "as source" to a fresh user; the frame rate an earlier version saved as
// an item index (25, item 3 of the Flash video list) is still the one shown.
void TSettingsDialogTest::installedProfileKeepsEarlierFrameRates() {
    // Uses the installed profile from the program folder instead of the test profile, with format
    // code 0 chosen and no user keys.
    TFreshFolders folders;
    TIniFile settings(settingsFile(folders));
    WriteFormatChoice(settings, FormatCodeCaption(0), 0);
    TfrmSettings d;
    d.SetFiles(settings.FileName(), ProgramFolder() + "quintorflvformat.ini");
    d.show();
    QCOMPARE(d.cmbFrameRate->currentText(), QStringLiteral("as source"));
    d.hide();
    // Written while the dialog is hidden, so the next show reads them.
    settings.WriteString("formatInfo0", "iFrameRate", "3");
    settings.WriteString("formatInfo0", "paraFrameRate", "25");
    d.show();
    QCOMPARE(d.cmbFrameRate->currentText(), QStringLiteral("25"));
}

// The archive formats of the installed profile show their constant quality and the encoder's speed
// preset instead of a bit rate, and "pass through" for the sound; OK writes what the assembly reads.
void TSettingsDialogTest::archiveFormatsOfferQualityAndSpeed() {
    // Code 300 is one of the archive formats of the installed profile.
    TFreshFolders folders;
    TIniFile settings(settingsFile(folders));
    WriteFormatChoice(settings, FormatCodeCaption(300), 300);
    TfrmSettings d;
    d.SetFiles(settings.FileName(), ProgramFolder() + "quintorflvformat.ini");
    d.show();
    QVERIFY(d.cmbQuality->isVisible());
    QVERIFY(d.cmbSpeed->isVisible());
    QVERIFY(!d.cmbVideoBitRate->isVisible());
    QVERIFY(!d.cmbZoom->isVisible());
    QCOMPARE(d.cmbQuality->currentText(), QStringLiteral("20"));
    QCOMPARE(d.cmbSpeed->currentText(), QStringLiteral("medium"));
    QCOMPARE(d.cmbAudioEncoder->currentText(), QStringLiteral("pass through"));
    // findText gives the item's index, so these select 18 and slow as a pick from the list would.
    d.cmbQuality->setCurrentIndex(d.cmbQuality->findText(QStringLiteral("18")));
    d.cmbSpeed->setCurrentIndex(d.cmbSpeed->findText(QStringLiteral("slow")));
    d.btnOkClick();
    // Shown texts are mapped to the values written: pass through becomes copy and the encoder is
    // stored as libx264.
    const std::map<std::string, std::string> written = {
        {"paraVideoEncoder", "libx264"}, {"paraQuality", "18"},        {"paraSpeed", "slow"},
        {"paraAudioEncoder", "copy"},    {"paraChannel", "as source"}, {"paraSampleRate", "as source"}};
    for (const auto& [key, value] : written)
        QCOMPARE(settings.ReadString("formatInfo300", key, "<none>"), value);

    // A format of the catalogue: the bit rate again.
    WriteFormatChoice(settings, FormatCodeCaption(103), 103);
    // OK closed the dialog, so this show loads format 103 from the settings just changed.
    d.show();
    QVERIFY(!d.cmbQuality->isVisible());
    QVERIFY(!d.cmbSpeed->isVisible());
    QVERIFY(d.cmbVideoBitRate->isVisible());
    QVERIFY(d.cmbZoom->isVisible());
    d.btnOkClick();
    // No quality key is written for a format that shows a bit rate.
    QVERIFY(!settings.ValueExists("formatInfo103", "paraQuality"));
}

// Each row gives the typed size, the expected message text and caption (both empty when there is
// none), and the text the field ends with.
void TSettingsDialogTest::frameSizeCorrections_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");
    const QString multiple = QStringLiteral("Frame Size must be a multiple of 2.\nThe correct value is ");
    const QString invalid = QStringLiteral("Frame Size is not a valid value!");
    // Each dimension goes to the even number at or below it but never under 2: 321x241 becomes
    // 320x240, while 0x0 and 1x3 both become 2x2.
    QTest::newRow("321x241") << "321x241" << multiple + "320x240."
                             << "Input Error!"
                             << "320x240";
    QTest::newRow("0x0") << "0x0" << multiple + "2x2."
                         << "Input Error!"
                         << "2x2";
    QTest::newRow("1x3") << "1x3" << multiple + "2x2."
                         << "Input Error!"
                         << "2x2";
    // as source is accepted in any letter case and kept as typed.
    QTest::newRow("as source") << "as source"
                               << ""
                               << ""
                               << "as source";
    QTest::newRow("As Source") << "As Source"
                               << ""
                               << ""
                               << "As Source";
    QTest::newRow("even") << "640x360"
                          << ""
                          << ""
                          << "640x360";
    // Text that is not two numbers joined by x, or that has signs, is refused and the field
    // returns to the list item iVideoSize=1 picks, 640x480.
    QTest::newRow("no height") << "640x" << invalid << "Warning"
                               << "640x480";
    QTest::newRow("no x") << "640" << invalid << "Warning"
                          << "640x480";
    QTest::newRow("negative") << "-4x-6" << invalid << "Warning"
                              << "640x480";
}

void TSettingsDialogTest::frameSizeCorrections() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, field);
    TDialogFixture f(videoCode);
    f.Dialog.cmbVideoSize->setEditText(typed);
    leave(f.Dialog.cmbVideoSize);
    QCOMPARE(f.Dialog.cmbVideoSize->currentText(), field);
    // An empty message in the row means the recorder must hold no message at all.
    if (message.isEmpty()) {
        QVERIFY(Recorder().Messages.empty());
    } else {
        QCOMPARE(Recorder().Messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(Recorder().Messages[0].Text), message);
        QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), caption);
    }
}

void TSettingsDialogTest::fieldValidation_data() {
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    // Video bit rates and sample rates must be whole numbers, while the audio bit rate accepts a
    // fraction such as 96.5; the video bit rate also takes as source. A refused value is replaced
    // by a list item with one message.
    QTest::newRow("video bit rate fraction") << "cmbVideoBitRate"
                                             << "12.5"
                                             << "Video BitRate is not a valid value!"
                                             << "800";
    QTest::newRow("video bit rate as source") << "cmbVideoBitRate"
                                              << "as source"
                                              << ""
                                              << "as source";
    QTest::newRow("video bit rate") << "cmbVideoBitRate"
                                    << "2500"
                                    << ""
                                    << "2500";
    QTest::newRow("audio bit rate fraction") << "cmbAudioBitRate"
                                             << "96.5"
                                             << ""
                                             << "96.5";
    QTest::newRow("audio bit rate text") << "cmbAudioBitRate"
                                         << "fast"
                                         << "Audio BitRate is not a valid value!"
                                         << "128";
    QTest::newRow("sample rate fraction") << "cmbSamplerate"
                                          << "44.1"
                                          << "Audio SampleRate is not a valid value!"
                                          << "48000";
    QTest::newRow("sample rate") << "cmbSamplerate"
                                 << "32000"
                                 << ""
                                 << "32000";
}

void TSettingsDialogTest::fieldValidation() {
    QFETCH(QString, combo);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, field);
    TDialogFixture f(videoCode);
    // The combo is found by object name, so the row's name must match the dialog's objectName;
    // QVERIFY stops the row otherwise.
    auto* box = f.Dialog.findChild<QComboBox*>(combo);
    QVERIFY(box);
    box->setEditText(typed);
    leave(box);
    QCOMPARE(box->currentText(), field);
    QCOMPARE(Recorder().Texts(), message.isEmpty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{message.toStdString()});
}

void TSettingsDialogTest::keyFilters() {
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    // The field is emptied first so the typed keys make up the whole text.
    d.cmbVideoBitRate->setEditText(QString());
    // The letter a is refused with one message while the digits go in, so typing 1a2 leaves 12.
    QTest::keyClicks(d.cmbVideoBitRate, QStringLiteral("1a2"));
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("12"));
    QCOMPARE(Recorder().Texts(), std::vector<std::string>{"Please enter numerical."});
    // Backspace passes the filter: 12 becomes 1.
    QTest::keyClick(d.cmbVideoBitRate, Qt::Key_Backspace);
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("1"));

    Recorder().Clear();
    d.cmbVideoSize->setEditText(QString());
    // The size field takes digits and a single x: the second x and the y are dropped, so 32x0x2y
    // leaves 32x02, and this field raises no message.
    QTest::keyClicks(d.cmbVideoSize, QStringLiteral("32x0x2y"));
    QCOMPARE(d.cmbVideoSize->currentText(), QStringLiteral("32x02"));
    d.cmbVideoSize->setEditText(QString());
    // A letter at the start of an empty size field is let through, so a1 stays as typed.
    QTest::keyClicks(d.cmbVideoSize, QStringLiteral("a1"));
    QCOMPARE(d.cmbVideoSize->currentText(), QStringLiteral("a1"));
    QVERIFY(Recorder().Messages.empty());
}

void TSettingsDialogTest::audioFormatDisablesTheVideoGroup() {
    TDialogFixture f(audioCode);
    TfrmSettings& d = f.Dialog;
    // Each video combo is disabled and its palette's text colour equals the application palette's
    // disabled text colour.
    for (QComboBox* combo :
         {d.cmbVideoSize, d.cmbVideoEncoder, d.cmbVideoBitRate, d.cmbFrameRate, d.cmbZoom}) {
        QVERIFY2(!combo->isEnabled(), qPrintable(combo->objectName()));
        QCOMPARE(combo->palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    }
    for (QComboBox* combo :
         {d.cmbSamplerate, d.cmbChannel, d.cmbVolume, d.cmbAudioEncoder, d.cmbAudioBitRate})
        QVERIFY2(combo->isEnabled(), qPrintable(combo->objectName()));
    QVERIFY(!d.chkDoubleRate->isEnabled());
    // OK on the audio format closes the dialog and writes no video encoder; mp3 is stored as
    // libmp3lame and stereo 2 channels as 2.
    d.btnOkClick();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.User(audioCode, "paraVideoEncoder"), std::string("<none>"));
    QCOMPARE(f.User(audioCode, "paraAudioEncoder"), std::string("libmp3lame"));
    QCOMPARE(f.User(audioCode, "paraChannel"), std::string("2"));
}

void TSettingsDialogTest::pickerChangeLoadsTheNewFormat() {
    // The stored zoom lbox shows as Letterbox.
    TDialogFixture f(videoCode, {{"paraZoom", "lbox"}});
    TfrmSettings& d = f.Dialog;
    QCOMPARE(d.cmbZoom->currentText(), QStringLiteral("Letterbox"));
    // Picking the WAV entry: its audio bit rate list is absent; the zoom of a format without one is "full".
    d.FormatPicker->SetPending(QString::fromStdString(FormatCodeCaption(noBitRateCode)), noBitRateCode);
    // SetPending followed by the FormatChosen signal acts as a pick in the format picker; on the
    // signal the dialog loads the lists of the new code.
    emit d.FormatPicker->FormatChosen(QString::fromStdString(FormatCodeCaption(noBitRateCode)),
                                      noBitRateCode);
    QVERIFY(!d.cmbAudioBitRate->isEnabled());
    QVERIFY(d.cmbAudioEncoder->isEnabled());
    QVERIFY(!d.cmbVideoEncoder->isEnabled());
    QCOMPARE(d.cmbZoom->currentText(), QStringLiteral("Full screen"));
    // OK stores the new code and its caption under settings and the format's keys under its own
    // section, with pcm_s16 written as pcm_s16le.
    d.btnOkClick();
    const TIniFile settings(f.SettingsFile());
    QCOMPARE(settings.ReadInteger("settings", "FormatCode", 0), noBitRateCode);
    QCOMPARE(settings.ReadString("settings", "FormatName", ""), FormatCodeCaption(noBitRateCode));
    QCOMPARE(f.User(noBitRateCode, "paraAudioEncoder"), std::string("pcm_s16le"));
}

void TSettingsDialogTest::volumeItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("stored");
    QTest::newRow("100%") << 0 << "256";
    QTest::newRow("110%") << 1 << "128"; // not a volume step: the previous value stays
    QTest::newRow("25%") << 2 << "64";
}

void TSettingsDialogTest::volumeItems() {
    QFETCH(int, item);
    QFETCH(QString, stored);
    // A stored volume of 128 lets the 110% row show that the previous value is kept; the other
    // rows give 256 for 100% and 64 for 25%, a quarter of 256.
    TDialogFixture f(videoCode, {{"paraVolume", "128"}});
    f.Dialog.cmbVolume->setCurrentIndex(item);
    f.Dialog.btnOkClick();
    QCOMPARE(QString::fromStdString(f.User(videoCode, "paraVolume")), stored);
}

void TSettingsDialogTest::okWritesTheKeysInOrder() {
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    // A size outside the list is stored as iVideoSize=-1 with the text itself in paraVideoSize.
    d.cmbVideoSize->setEditText(QStringLiteral("720x404"));
    d.btnOkClick();
    // The i-keys come before the para-keys, and the profile's paraBitExact, paraMaxBitrate and
    // paraCoder are written among them, while paraGop is not in the list.
    const std::vector<std::string> expected = {
        "Description",      "iVideoSize",       "iVideoBitRate",  "iVideoEncoder",   "iFrameRate",
        "iSampleRate",      "iAudioBitRate",    "iChannel",       "iVolume",         "iAudioEncoder",
        "paraVideoSize",    "paraVideoBitRate", "paraFrameRate",  "paraZoom",        "paraDoubleRate",
        "paraVideoEncoder", "paraBitExact",     "paraMaxBitrate", "paraCoder",       "paraSampleRate",
        "paraAudioBitRate", "paraChannel",      "paraVolume",     "paraAudioEncoder"};
    // Whole vectors are compared, so the order of the written keys counts as well as their names.
    QCOMPARE(f.UserKeys(videoCode), expected);
    QCOMPARE(f.User(videoCode, "iVideoSize"), std::string("-1"));
    QCOMPARE(f.User(videoCode, "paraVideoSize"), std::string("720x404"));
    QCOMPARE(f.User(videoCode, "paraVideoEncoder"), std::string("libx264"));
    QCOMPARE(f.User(videoCode, "paraBitExact"), std::string("TRUE"));
    QCOMPARE(f.User(videoCode, "paraZoom"), std::string("lbox"));
    QCOMPARE(f.User(videoCode, "paraDoubleRate"), std::string("0"));
    QCOMPARE(f.User(videoCode, "paraAudioEncoder"), std::string("libfaac"));
    QCOMPARE(f.User(videoCode, "Description"), std::string("AVI Video (*.avi)"));
}

void TSettingsDialogTest::doubleRateIsReadWrittenAndReset() {
    // A stored paraDoubleRate of 1 shows the box checked and enabled for this video format.
    TDialogFixture f(videoCode, {{"paraDoubleRate", "1"}});
    TfrmSettings& d = f.Dialog;
    QVERIFY(d.chkDoubleRate->isChecked());
    QVERIFY(d.chkDoubleRate->isEnabled());
    // Default clears the box; checking it again and pressing OK writes 1.
    d.btnDefaultClick();
    QVERIFY(!d.chkDoubleRate->isChecked());
    d.chkDoubleRate->setChecked(true);
    d.btnOkClick();
    QCOMPARE(f.User(videoCode, "paraDoubleRate"), std::string("1"));
}

void TSettingsDialogTest::okValidatesBeforeWriting_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("profileKey"); // a profile value made unreadable, or empty
    // The format without a Volume key, and the video format with paraGop set to a non-number, each
    // make OK throw EConvertError.
    QTest::newRow("no volume list") << noVolumeCode << QString();
    QTest::newRow("non-numeric H.264 extra") << videoCode << QStringLiteral("paraGop");
}

void TSettingsDialogTest::okValidatesBeforeWriting() {
    QFETCH(int, code);
    QFETCH(QString, profileKey);
    TDialogFixture f(code);
    // The profile is changed after the dialog has loaded it, so only OK reads the unreadable
    // value.
    if (!profileKey.isEmpty())
        TIniFile(f.profileFile_)
            .WriteString("formatInfo" + std::to_string(code), profileKey.toStdString(), "many");
    bool raised = false;
    try {
        f.Dialog.btnOkClick();
    } catch (const EConvertError&) {
        raised = true;
    }
    // The throw comes before any key is written: the user's section stays empty and the dialog
    // stays open.
    QVERIFY(raised);
    QVERIFY(f.UserKeys(code).empty());
    QVERIFY(f.Dialog.isVisible());
}

void TSettingsDialogTest::defaultSelectsTheProfileItems() {
    // User indices pick foo and 25% and the zoom pan; Default must move each back to the profile's
    // item.
    TDialogFixture f(videoCode, {{"iVideoEncoder", "2"}, {"iVolume", "2"}, {"paraZoom", "pan"}});
    TfrmSettings& d = f.Dialog;
    QCOMPARE(d.cmbVideoEncoder->currentText(), QStringLiteral("foo"));
    d.btnDefaultClick();
    QCOMPARE(d.cmbVideoSize->currentText(), QStringLiteral("640x480"));
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("1024"));
    // iFrameRate=1 in the profile picks 29.97.
    QCOMPARE(d.cmbFrameRate->currentText(), QStringLiteral("29.97"));
    QCOMPARE(d.cmbVideoEncoder->currentText(), QStringLiteral("h264"));
    QCOMPARE(d.cmbVolume->currentText(), QStringLiteral("100%"));
    QCOMPARE(d.cmbZoom->currentText(), QStringLiteral("Full screen"));
    // Default changes only the combos, so the user's stored index is still there.
    QCOMPARE(f.User(videoCode, "iVideoEncoder"), std::string("2")); // nothing written
}

void TSettingsDialogTest::cancelWritesNothing() {
    TDialogFixture f(videoCode);
    f.Dialog.cmbVideoSize->setEditText(QStringLiteral("720x404"));
    // Cancel is clicked with the mouse, so the button's own signal is used.
    QTest::mouseClick(f.Dialog.btnCancel, Qt::LeftButton);
    QVERIFY(!f.Dialog.isVisible());
    QVERIFY(f.UserKeys(videoCode).empty());
}

void TSettingsDialogTest::pickingTheShownFormatKeepsTheEdits() {
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    // Edits on the shown format: a typed bit rate and the first channel item.
    d.cmbVideoBitRate->setEditText(QStringLiteral("2500"));
    d.cmbChannel->setCurrentIndex(0);
    const auto pick = [&d](int code) {
        const QString caption = QString::fromStdString(FormatCodeCaption(code));
        d.FormatPicker->SetPending(caption, code);
        emit d.FormatPicker->FormatChosen(caption, code);
    };
    // Picking the format already shown keeps both edits.
    pick(videoCode);
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("2500"));
    QCOMPARE(d.cmbChannel->currentText(), QStringLiteral("mono 1 channel"));
    // Picking another format loads its lists; coming back loads the video format afresh, so the
    // typed 2500 is lost and the profile's 1024 returns.
    pick(audioCode);
    QCOMPARE(items(d.cmbAudioBitRate), (QStringList{"64", "128"}));
    pick(videoCode);
    QCOMPARE(d.cmbVideoBitRate->currentText(), QStringLiteral("1024"));
}

// A refused key says so once: the message box taking the focus is no leaving of the field.
void TSettingsDialogTest::aBadValueGivesOneMessage() {
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    d.cmbVideoBitRate->setEditText(QString());
    // The refused k leaves the field empty after its single message.
    QTest::keyClicks(d.cmbVideoBitRate, QStringLiteral("k"));
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent event(QEvent::FocusOut, reason);
        QApplication::sendEvent(d.cmbVideoBitRate, &event);
    }
    QCOMPARE(Recorder().Texts(), std::vector<std::string>{"Please enter numerical."});
    // Leaving the empty field is a second act with its own message.
    leave(d.cmbVideoBitRate);
    // Texts keeps every message in order, so the first one is still listed.
    QCOMPARE(Recorder().Texts(),
             (std::vector<std::string>{"Please enter numerical.", "Video BitRate is not a valid value!"}));
}

// OK by its key leaves no field: the field being typed in is checked first, and nothing is written
// until it holds a value.
void TSettingsDialogTest::okChecksTheFieldBeingTyped() {
    TDialogFixture f(videoCode);
    TfrmSettings& d = f.Dialog;
    // The focus is put on the sample rate field and OK is called directly, so no focus-out reaches
    // the field.
    d.cmbSamplerate->setFocus();
    d.cmbSamplerate->setEditText(QStringLiteral("44.1"));
    d.btnOkClick();
    QCOMPARE(Recorder().Texts(), std::vector<std::string>{"Audio SampleRate is not a valid value!"});
    QVERIFY(d.isVisible());
    QVERIFY(f.UserKeys(videoCode).empty());
    // The refused 44.1 is replaced by 48000, the item iSampleRate=1 picks.
    QCOMPARE(d.cmbSamplerate->currentText(), QStringLiteral("48000"));
    // The second OK finds a valid value, closes the dialog and writes it; a count of one shows it
    // raised no new message.
    d.btnOkClick();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.User(videoCode, "paraSampleRate"), std::string("48000"));
    QCOMPARE(Recorder().Messages.size(), size_t(1));
}

// With the installed profile, every format's lists fit their combos and every caption its label.
void TSettingsDialogTest::noControlClipsItsText() {
    // Uses the installed profile and tries every code FormatCodes gives.
    TFreshFolders folders;
    TIniFile settings(settingsFile(folders));
    TfrmSettings d;
    d.SetFiles(settings.FileName(), ProgramFolder() + "quintorflvformat.ini");
    for (const int code : FormatCodes()) {
        WriteFormatChoice(settings, FormatCodeCaption(code), code);
        d.show();
        // activate lays the dialog out at once so sizes are final before ClippedControls measures
        // them; the second call to ClippedControls only builds the failure text.
        d.layout()->activate();
        QVERIFY2(ClippedControls(&d).isEmpty(),
                 qPrintable(QString::number(code) + QStringLiteral(": ") + ClippedControls(&d).join(' ')));
        // Hidden so the next show loads the next format.
        d.hide();
    }
}

REGISTER_APP_TEST(TSettingsDialogTest);
#include "SettingsDialogTest.moc"
