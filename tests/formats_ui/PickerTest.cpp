// The format picker on the main window and in a dialog: building, opening, folding and choosing.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "FormatCatalogue.h"
#include "FormatPicker.h"
#include "IniFile.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Shown, so the picker's visibility and geometry checks have a shown window to work on; the window
// is destroyed when the test returns.
std::unique_ptr<TfrmMain> shownMainWindow() {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    return window;
}

// A press at x inside the line, as the user's mouse does it.
void pressLine(TFormatListBox* list, int row, int x) {
    // Press and release go to the viewport at the row's vertical centre; the tests press at x 5 to
    // hit a heading's fold glyph and at x 60 to hit its text, which pressOutsideGlyphDoesNotFold
    // shows does not fold.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
}

QStringList lineTexts(const TFormatListBox* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// For headings Info(row).Code holds the group number; the result is -1 when no heading of that
// group is in the list.
int headingRow(const TFormatListBox* list, int group) {
    for (int row = 0; row < list->count(); ++row)
        if (list->Info(row).IsGroup && list->Info(row).Code == group) return row;
    return -1;
}

void writeSettings(const TFreshFolders& folders, const char* section, const char* key,
                   const std::string& value) {
    // The settings folder is made first, so the file has its folder before the window first runs;
    // a lstformat key is a group number and the value 0 marks that group unfolded, as
    // storedGroupStatesAreBuilt shows.
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    TIniFile(folders.SettingsFile()).WriteString(section, key, value);
}

} // namespace

// Qt Test runs these slots in the order declared; each _data slot supplies the rows for the slot
// of the same name.
class TPickerTest : public QObject {
    Q_OBJECT
  private slots:
    void freshSettingsShowCodeOneCollapsed();
    void groupFoldsAndUnfolds_data();
    void groupFoldsAndUnfolds();
    void pressOutsideGlyphDoesNotFold();
    void doubleClickOnHeadingFolds();
    void storedGroupStatesAreBuilt();
    void choosingAnEntryWritesBothKeys();
    void opensAboveTheEditAndCloses();
    void pressElsewhereCloses();
    void unknownCaptionLeavesNoSelection();
    void earlierCaptionShowsTheCurrentOne_data();
    void earlierCaptionShowsTheCurrentOne();
    void keyboardChoosesAndCloses();
    void catalogueCodes();
    void dialogPickerOpensBelowAndKeepsTheFile();
};

void TPickerTest::freshSettingsShowCodeOneCollapsed() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QCOMPARE(list->objectName(), QStringLiteral("lst1"));
    QVERIFY(!list->isVisible());
    QCOMPARE(window->edt1->text(), QStringLiteral("Flash SWF Format (*.swf)"));
    QCOMPARE(lineTexts(list), (QStringList{"Flash Video", "General Video Formats", "General Audio Formats",
                                           "Archive Formats"}));
    // The four headings sit in rows 0 to 3 with Code equal to the row, all folded on a fresh
    // start.
    for (int row = 0; row < 4; ++row) {
        QVERIFY(list->Info(row).IsGroup);
        QVERIFY(!list->Info(row).IsEntry);
        QVERIFY(list->Info(row).Collapsed);
        QCOMPARE(list->Info(row).Code, row);
    }
    // The batch reads the same code the caption names.
    TIniFile settings(folders.SettingsFile());
    // A fresh settings file gives code 1, the same format the edit shows.
    QCOMPARE(ReadFormatCode(settings), 1);
    QCOMPARE(FormatCodeCaption(ReadFormatCode(settings)), std::string("Flash SWF Format (*.swf)"));
}

void TPickerTest::groupFoldsAndUnfolds_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("firstCode");
    QTest::addColumn<QString>("firstCaption");
    // Each row: group, how many entries it unfolds, its first code (group times 100) and that
    // entry's caption; entry codes then run on by one, so 2, 10, 7 and 5 entries make the 24 codes
    // catalogueCodes counts.
    QTest::newRow("flash") << 0 << 2 << 0 << "Flash Video Format (*.flv)";
    QTest::newRow("video") << 1 << 10 << 100 << "MPEG-1 Video (*.mpg)";
    QTest::newRow("audio") << 2 << 7 << 200 << "MP3 MPEG Layer-3 Audio (*.mp3)";
    QTest::newRow("archive") << 3 << 5 << 300 << "MKV — H.264 (*.mkv)";
}

void TPickerTest::groupFoldsAndUnfolds() {
    QFETCH(int, group);
    QFETCH(int, entries);
    QFETCH(int, firstCode);
    QFETCH(QString, firstCaption);
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    const QStringList before = lineTexts(list);
    const int heading = headingRow(list, group);
    pressLine(list, heading, 5);
    // Four headings plus the unfolded group's entries, e.g. 14 lines for the video group.
    QCOMPARE(list->count(), 4 + entries);
    QVERIFY(!list->Info(heading).Collapsed);
    for (int k = 0; k < entries; ++k) {
        QVERIFY(list->Info(heading + 1 + k).IsEntry);
        QCOMPARE(list->Info(heading + 1 + k).Code, firstCode + k);
    }
    QCOMPARE(list->item(heading + 1)->text(), firstCaption);
    // Unfolding keeps the list open and fitted above the edit.
    QVERIFY(list->isVisible());
    // 20 px a line plus 20, capped at 422: the video group's 14 lines give 300.
    QCOMPARE(list->height(), std::min(422, list->count() * 20 + 20));
    pressLine(list, heading, 5);
    QVERIFY(list->Info(heading).Collapsed);
    QCOMPARE(lineTexts(list), before);
}

void TPickerTest::pressOutsideGlyphDoesNotFold() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    // x 60 lands on the heading's text, outside its glyph, so nothing unfolds and the list stays
    // open.
    pressLine(list, 1, 60);
    QCOMPARE(list->count(), 4);
    QVERIFY(list->isVisible());
}

void TPickerTest::doubleClickOnHeadingFolds() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    const QRect rect = list->visualItemRect(list->item(2));
    // Double-clicking the audio heading away from its glyph unfolds its 7 entries: 4 + 7 = 11
    // lines.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(80, rect.center().y()));
    QCOMPARE(list->count(), 11);
    QVERIFY(!list->Info(2).Collapsed);
}

void TPickerTest::storedGroupStatesAreBuilt() {
    TFreshFolders folders;
    // Group 1 stored unfolded: its 10 entries fill rows 2 to 11, so the audio and archive headings
    // fall to rows 12 and 13 and the count is 14.
    writeSettings(folders, "lstformat", "1", "0");
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QCOMPARE(list->count(), 14);
    QVERIFY(list->Info(0).Collapsed);
    QVERIFY(!list->Info(1).Collapsed);
    QVERIFY(list->Info(12).IsGroup);
    QVERIFY(list->Info(13).IsGroup);
    // Saving writes every heading's state.
    list->ExpandGroup(0);
    window->FormatPicker->SaveGroupStates();
    TIniFile settings(folders.SettingsFile());
    // Each read's default is the opposite of the expected value, so a missing key fails the check.
    QCOMPARE(settings.ReadBool("lstformat", "0", true), false);
    QCOMPARE(settings.ReadBool("lstformat", "1", true), false);
    QCOMPARE(settings.ReadBool("lstformat", "2", false), true);
}

void TPickerTest::choosingAnEntryWritesBothKeys() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QSignalSpy chosen(window->FormatPicker, &TFormatPicker::FormatChosen);
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    // Unfolds the audio heading at row 2; the MP3 entry, code 200, then lies below it, and four
    // rows further on is code 204, pressed on its text.
    pressLine(list, 2, 5);
    const int mp3 = list->FindCaption(QStringLiteral("MP3 MPEG Layer-3 Audio (*.mp3)"));
    QVERIFY(mp3 > 2);
    pressLine(list, mp3 + 4, 60);
    TIniFile settings(folders.SettingsFile());
    QCOMPARE(settings.ReadString("settings", "FormatName", ""), std::string("WAV - Waveform Audio (*.wav)"));
    QCOMPARE(settings.ReadInteger("settings", "FormatCode", -1), 204);
    QCOMPARE(window->edt1->text(), QStringLiteral("WAV - Waveform Audio (*.wav)"));
    QVERIFY(!list->isVisible());
    QCOMPARE(chosen.count(), 1);
    // Reopened, the list selects the stored caption.
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("WAV - Waveform Audio (*.wav)"));
}

void TPickerTest::opensAboveTheEditAndCloses() {
    TFreshFolders folders;
    writeSettings(folders, "settings", "FormatName", "Flash Video Format (*.flv)");
    writeSettings(folders, "lstformat", "0", "0");
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    window->edt1->clear();
    QTest::mouseClick(window->edt1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    // Flash unfolded gives 6 lines, 6 × 20 + 20 = 140 px high, placed so its bottom edge sits at y
    // 485, 334 px wide from x 104.
    QCOMPARE(list->geometry(), QRect(104, 485 - 140, 334, 140));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Flash Video Format (*.flv)"));
    // A click on the edit does not write the caption into it; the drop button does.
    QCOMPARE(window->edt1->text(), QString());
    // A second click on the edit closes the open list again.
    QTest::mouseClick(window->edt1, Qt::LeftButton);
    QVERIFY(!list->isVisible());
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    QCOMPARE(window->edt1->text(), QStringLiteral("Flash Video Format (*.flv)"));
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QVERIFY(!list->isVisible());
    // A double click on the edit opens it and writes the caption.
    window->edt1->clear();
    QTest::mouseDClick(window->edt1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    QCOMPARE(window->edt1->text(), QStringLiteral("Flash Video Format (*.flv)"));
}

void TPickerTest::pressElsewhereCloses() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    // A press on the file list's viewport, outside the picker, closes it.
    QTest::mousePress(window->lvFiles->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!list->isVisible());
    // The application losing activation closes it too.
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QVERIFY(list->isVisible());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!list->isVisible());
}

void TPickerTest::unknownCaptionLeavesNoSelection() {
    TFreshFolders folders;
    // A caption not in the catalogue is still shown in the edit, but no row is selected.
    writeSettings(folders, "settings", "FormatName", "Apple iPod Video MPEG-4 Movie (*.mp4)");
    auto window = shownMainWindow();
    QCOMPARE(window->edt1->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
    QVERIFY(window->FormatPicker->List()->selectedItems().isEmpty());
}

void TPickerTest::earlierCaptionShowsTheCurrentOne_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    // Each row gives a stored caption worded differently from the catalogue, the code stored with
    // it and the caption expected on screen.
    QTest::newRow("AAC") << QStringLiteral("AAC Advenced Audio Codec (*.aac)") << 201
                         << QStringLiteral("AAC Advanced Audio Codec (*.aac)");
    QTest::newRow("WMA") << QStringLiteral("WMA - Windows Meida Audio (*.wma)") << 203
                         << QStringLiteral("WMA - Windows Media Audio (*.wma)");
}

// A caption an earlier version stored is shown and selected in its current wording; the stored keys stay.
void TPickerTest::earlierCaptionShowsTheCurrentOne() {
    QFETCH(QString, stored);
    QFETCH(int, code);
    QFETCH(QString, shown);
    TFreshFolders folders;
    writeSettings(folders, "settings", "FormatName", stored.toStdString());
    writeSettings(folders, "settings", "FormatCode", std::to_string(code));
    // Unfolding the audio group puts the matching entry in the list, so it can be the current row.
    writeSettings(folders, "lstformat", "2", "0");
    auto window = shownMainWindow();
    QCOMPARE(window->edt1->text(), shown);
    TFormatListBox* list = window->FormatPicker->List();
    QVERIFY(list->currentItem());
    QCOMPARE(list->currentItem()->text(), shown);
    QCOMPARE(list->Info(list->currentRow()).Code, code);
    QCOMPARE(TIniFile(folders.SettingsFile()).ReadString("settings", "FormatName", ""), stored.toStdString());
}

void TPickerTest::keyboardChoosesAndCloses() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TFormatListBox* list = window->FormatPicker->List();
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    list->setCurrentRow(0);
    // Return on the Flash heading unfolds its 2 entries (6 lines); Down moves to the first, code
    // 0, and Return chooses it and closes the list.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->count(), 6);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!list->isVisible());
    QCOMPARE(TIniFile(folders.SettingsFile()).ReadInteger("settings", "FormatCode", -1), 0);
    QTest::mouseClick(window->imgbtn1, Qt::LeftButton);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!list->isVisible());
}

void TPickerTest::catalogueCodes() {
    const std::vector<int> codes = FormatCodes();
    QCOMPARE(codes.size(), size_t(24));
    for (int code : codes)
        QCOMPARE(FormatCaption(code / 100, code % 100), FormatCodeCaption(code));
    // Outside the catalogue both lookups give an empty string: index 5 past the archive group's 5
    // entries, groups 4 and -1, and 110 past video's last code 109.
    QCOMPARE(FormatCaption(3, 5), std::string());
    QCOMPARE(FormatCaption(4, 0), std::string());
    QCOMPARE(FormatCaption(-1, 0), std::string());
    QCOMPARE(FormatCodeCaption(110), std::string());
}

void TPickerTest::dialogPickerOpensBelowAndKeepsTheFile() {
    TFreshFolders folders;
    QDir().mkpath(folders.Config() + QStringLiteral("/quintor"));
    QDialog dialog;
    dialog.resize(475, 370);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(100, 20, 300, 22);
    auto* button = new QToolButton(&dialog);
    button->setGeometry(380, 22, 18, 18);
    // A dialog picker on its own edit and button, given its settings file and pending choice
    // before Build, so the edit shows the AVI caption once the dialog is up.
    TFormatPicker picker(pkSettingsDialog, edit, button);
    picker.SetSettingsFile(folders.SettingsFile());
    picker.SetPending(QStringLiteral("AVI Video (*.avi)"), 104);
    picker.Build();
    dialog.show();
    QCOMPARE(edit->text(), QStringLiteral("AVI Video (*.avi)"));
    QTest::mouseClick(button, Qt::LeftButton);
    TFormatListBox* list = picker.List();
    QVERIFY(list->isVisible());
    // In the dialog the list drops below the edit: y 42 is the edit's top 20 plus its height 22,
    // it takes the edit's x and width, and 4 headings give 100 px.
    QCOMPARE(list->geometry(), QRect(100, 42, 300, 100));
    pressLine(list, 1, 5);
    QCOMPARE(list->height(), 247);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("General Video Formats"));
    QSignalSpy chosen(&picker, &TFormatPicker::FormatChosen);
    // With video unfolded from row 1, rows 2, 3 and 4 hold codes 100 to 102, so row 4 is MPEG-4.
    pressLine(list, 4, 60);
    QCOMPARE(chosen.count(), 1);
    // The choice is held as pending caption and code and shown in the edit, while the settings
    // file gets no FormatCode.
    QCOMPARE(picker.PendingCaption(), QStringLiteral("MPEG-4 Video (*.mp4)"));
    QCOMPARE(picker.PendingCode(), 102);
    QCOMPARE(edit->text(), QStringLiteral("MPEG-4 Video (*.mp4)"));
    QVERIFY(!list->isVisible());
    QVERIFY(!TIniFile(folders.SettingsFile()).ValueExists("settings", "FormatCode"));
}

REGISTER_APP_TEST(TPickerTest);
#include "PickerTest.moc"
