// The DVD import into the source list, the row choices above the list, the chapter arrows and clearing.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "BatchController.h"
#include "DVDPlugIn.h"
#include "DvdImport.h"
#include "ElidingComboBox.h"
#include "FormatCatalogue.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "Sanitizers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <filesystem>

namespace {

// The two disc roots come from build-time macros: sampleDisc is a two-title disc that most tests
// import, and testDiscs is a folder of prepared discs such as "multi", "corrupt_vts" and
// "bad_title_table", each reached by its subfolder name.
const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
const std::string testDiscs = QUINTOR_TEST_DVDS_DIR;

// Returns a shown main window so that clicks, visual rectangles and popups behave as on screen.
// The unique_ptr destroys the window when the test returns, and because every test declares its
// TFreshFolders object first, the window always goes before that object.
std::unique_ptr<TfrmMain> shownMainWindow() {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    return window;
}

// Collects every item caption in index order so a whole combo can be checked with one QCOMPARE; an
// empty combo gives an empty list.
QStringList comboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// What the view shows in the row's columns.
QStringList rowTexts(const TSourceList* list, int row) {
    QStringList texts;
    // Walks the columns from lcSource up to but not including lcCount, so the list holds one text
    // per column, six after an import.
    for (int c = TSourceRows::lcSource; c < TSourceRows::lcCount; ++c)
        texts << list->topLevelItem(row)->text(c);
    return texts;
}

void clickRow(TSourceList* list, int row) {
    // The x of 60 lands right of the row's check box, which checkBoxToggles hits at x 8. The click
    // therefore selects the row without changing its tick; y is the centre of the row's visual
    // rectangle.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, rect.center().y()));
}

} // namespace

// Each private slot is a Qt Test function. A slot ending in _data fills the table of rows for the
// slot of the same name without the suffix, which reads each row with QFETCH and runs once per
// row.
class TSourceListTest : public QObject {
    Q_OBJECT
  private slots:
    void importsTheSampleDisc();
    void rowChoicesFollowTheSelectedRow();
    void audioAndSubtitleChoices();
    void severalTracksAreTicked();
    void forcedSubtitleFollowsTheAudioLanguage();
    void secondImportReplacesTheRows();
    void importFailures_data();
    void importFailures();
    void discThatCrashesTheReaderKeepsTheList();
    void discMenuOffersTheSampleAndFolders();
    void discRootOfChoice_data();
    void discRootOfChoice();
    void dropImportsTheDisc_data();
    void dropImportsTheDisc();
    void dropOfAnotherFileIsRefused();
    void startArgumentImportsTheDisc_data();
    void startArgumentImportsTheDisc();
    void chapterArrows_data();
    void chapterArrows();
    void chapterEditWithoutANumberIsReported();
    void arrowsNeedASelectedRow();
    void checkBoxToggles();
    void clearing();
    void clearingAnEmptyListDoesNothing();
    void clearAsksWhenRowsCarryEdits_data();
    void clearAsksWhenRowsCarryEdits();
    void removingRows();
    void longTextsAreCutAndShownWhole();
};

void TSourceListTest::importsTheSampleDisc() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    TSourceList* list = window->lvFiles;
    // Before any import the list is not in report style; the import switches it on (checked
    // below), and clearing or removing the last row switches it off again.
    QVERIFY(!list->IsReportStyle());
    window->SubMOpenDriverClick(sampleDisc);
    // On failure the first recorded message is printed, so an unexpected warning from the import
    // is visible; the ternary keeps an empty vector from being indexed.
    QVERIFY2(Recorder().Messages.empty(),
             Recorder().Messages.empty() ? "" : Recorder().Messages[0].Text.c_str());
    QCOMPARE(window->DriveRoot(), sampleDisc);
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(list->IsReportStyle());
    QCOMPARE(list->columnCount(), 6);
    const QStringList captions = {"Source",     "Duration",     "Trim Length",
                                  "Frame Size", "Video Format", "Progress"};
    const int widths[] = {160, 56, 66, 70, 64, 54};
    // Captions and default widths are compared pairwise by column index, 0 to 5.
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(list->headerItem()->text(c), captions[c]);
        QCOMPARE(list->header()->sectionSize(c), widths[c]);
    }
    // Every cell but the source caption begins with three spaces; the progress column stays empty
    // until a conversion writes to it.
    QCOMPARE(rowTexts(list, 0), (QStringList{"DVD Title 1 — main", "   0:00:06", "   0:00:06", "   720 x 480",
                                             "   MPEG-2", ""}));
    QCOMPARE(rowTexts(list, 1), (QStringList{"DVD Title 2 — extra", "   0:00:04", "   0:00:04",
                                             "   720 x 576", "   MPEG-2", ""}));
    // An import ticks every row and selects the first one.
    QVERIFY(list->Rows().Checked(0));
    QVERIFY(list->Rows().Checked(1));
    QCOMPARE(list->Rows().Selected(), 0);

    const TlvFilesRecord* first = list->Rows().Record(0);
    QCOMPARE(first->TitleIndex, 0);
    QCOMPARE(first->TitleSeconds, 6);
    // The record stores the stream id of the chosen audio, 0x80, which matches the first audio
    // combo item checked below. SubtitleItem 1 is the index of "None", which the subtitle combo
    // lists after the disc's own subtitles.
    QCOMPARE(first->AudioStreamId, 0x80);
    QCOMPARE(first->SubtitleStreamId, 0); // no subtitle unless the disc forces one
    QCOMPARE(first->AudioItem, 0);
    QCOMPARE(first->SubtitleItem, 1);
    // The chapter range covers the whole title, 1 to its ChapterCount (3 here); the second row is
    // checked against its own ChapterCount instead of a fixed number.
    QCOMPARE(first->ChapterFrom, 1);
    QCOMPARE(first->ChapterTo, 3);
    // These picture values are what an import gives a row; clearAsksWhenRowsCarryEdits treats a
    // Contrast of 20 as an edit.
    QCOMPARE(first->Brightness, 255);
    QCOMPARE(first->Contrast, 0);
    QCOMPARE(first->Saturation, 255);
    QCOMPARE(first->Exposure, 0);
    QCOMPARE(first->StartTime, 0);
    QCOMPARE(first->TrimLength, 0);
    QVERIFY(first->ZoomMode.empty());
    QCOMPARE(first->SourceName, std::string("DVD Title 1")); // named in the edit dialogs
    QVERIFY(first->Marks.empty());
    QCOMPARE(first->Title.Width, 720);
    const TlvFilesRecord* second = list->Rows().Record(1);
    QCOMPARE(second->TitleIndex, 1);
    QCOMPARE(second->AudioStreamId, 0xC0);
    QCOMPARE(second->SubtitleStreamId, 0);
    QCOMPARE(second->ChapterTo, second->Title.ChapterCount);

    // The selected first row's streams and chapters are shown above the list.
    QVERIFY(window->cmbAudioLanguage->isEnabled());
    // Only the selected row feeds the combos and the chapter fields, so these show the first
    // title's streams.
    QCOMPARE(comboItems(window->cmbAudioLanguage),
             (QStringList{"English — AC-3 1.0 (0x80)", "Français — AC-3 1.0 (0x81)"}));
    QCOMPARE(window->cmbAudioLanguage->currentIndex(), 0);
    QVERIFY(window->cmbSubtitle->isEnabled());
    QCOMPARE(comboItems(window->cmbSubtitle), (QStringList{"English (0x20)", "None"}));
    QCOMPARE(window->cmbSubtitle->currentIndex(), 1);
    QCOMPARE(window->edtFrom->text(), QStringLiteral("1"));
    QCOMPARE(window->edtTo->text(), QStringLiteral("3"));
    for (QToolButton* arrow : {window->btnUp, window->btnDown, window->btnUp1, window->btnDown1})
        QVERIFY(arrow->isEnabled());
}

void TSourceListTest::rowChoicesFollowTheSelectedRow() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    // Selecting row 1 rebuilds both combos from the second title: one audio stream, and no
    // subtitle, so only "None".
    clickRow(window->lvFiles, 1);
    QCOMPARE(window->Rows.Selected(), 1);
    QCOMPARE(comboItems(window->cmbAudioLanguage), (QStringList{"English — MPEG audio 2.0 (0xC0)"}));
    QCOMPARE(comboItems(window->cmbSubtitle), (QStringList{"None"}));
    QCOMPARE(window->edtFrom->text(), QStringLiteral("1"));
    QCOMPARE(window->edtTo->text(), QString::number(window->Rows.Record(1)->Title.ChapterCount));
    // The keyboard moves the selection with the same effect.
    QTest::keyClick(window->lvFiles, Qt::Key_Up);
    QCOMPARE(window->Rows.Selected(), 0);
    QCOMPARE(comboItems(window->cmbAudioLanguage),
             (QStringList{"English — AC-3 1.0 (0x80)", "Français — AC-3 1.0 (0x81)"}));
    QCOMPARE(window->edtTo->text(), QStringLiteral("3"));
}

void TSourceListTest::audioAndSubtitleChoices() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    // The "multi" disc has four titles. Its first title offers eight audio streams and three
    // subtitles, plus "None".
    window->SubMOpenDriverClick(testDiscs + "/multi");
    TSourceList* list = window->lvFiles;
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(window->cmbAudioLanguage->count(), 8);
    QCOMPARE(comboItems(window->cmbSubtitle),
             (QStringList{"English (0x20)", "Français (0x21)", "Deutsch (0x22)", "None"}));
    TlvFilesRecord* record = list->Rows().Record(0);
    // Emitting activated runs the window's handler as a user's choice would, without opening the
    // popup. The handler writes both the stream id (item 5 gives 0x85) and the item index into the
    // selected row's record.
    emit window->cmbAudioLanguage->activated(5);
    QCOMPARE(record->AudioStreamId, 0x85);
    QCOMPARE(record->AudioItem, 5);
    // Subtitle item 2 is "Deutsch (0x22)", so 0x22 is stored.
    emit window->cmbSubtitle->activated(2);
    QCOMPARE(record->SubtitleStreamId, 0x22);
    QCOMPARE(record->SubtitleItem, 2);
    // "None" stores stream id 0 but keeps index 3, which is what lets the combo show "None" again
    // later.
    emit window->cmbSubtitle->activated(3); // "None"
    QCOMPARE(record->SubtitleStreamId, 0);
    QCOMPARE(record->SubtitleItem, 3);
    // Back on the row, the combos show its choices.
    clickRow(list, 1);
    clickRow(list, 0);
    QCOMPARE(window->cmbAudioLanguage->currentIndex(), 5);
    QCOMPARE(window->cmbSubtitle->currentIndex(), 3);
    // A title without subtitles offers only "None", which changes nothing.
    list->Rows().Record(1)->Title.SubtitleCount = 0;
    list->Rows().Record(1)->SubtitleItem = 0;
    clickRow(list, 1);
    QCOMPARE(comboItems(window->cmbSubtitle), (QStringList{"None"}));
    emit window->cmbSubtitle->activated(0);
    QCOMPARE(list->Rows().Record(1)->SubtitleStreamId, 0);
    QCOMPARE(list->Rows().Record(1)->SubtitleItem, 0);
    // A title without audio leaves the audio combo empty and disabled.
    list->Rows().Record(2)->Title.AudioCount = 0;
    list->Rows().Record(2)->AudioStreamId = 0;
    clickRow(list, 2);
    QVERIFY(!window->cmbAudioLanguage->isEnabled());
    QCOMPARE(window->cmbAudioLanguage->count(), 0);
    emit window->cmbAudioLanguage->activated(0);
    QCOMPARE(list->Rows().Record(2)->AudioStreamId, 0);
}

// The archive formats take every stream until the row's own ticks say otherwise: a click on an item's
// box ticks it and leaves the list open, a click on its text chooses it; the other formats start from
// the chosen audio alone.
void TSourceListTest::severalTracksAreTicked() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    {
        // The settings object lives only inside the braces. Format 300 is written before the
        // import, so the combos of the imported rows are built under that format.
        TIniFile settings(GlobalObject->SettingsFile());
        QVERIFY(WriteFormatChoice(settings, FormatCodeCaption(300), 300));
    }
    window->SubMOpenDriverClick(testDiscs + "/multi");
    TSourceList* list = window->lvFiles;
    clickRow(list, 0);
    QComboBox* audio = window->cmbAudioLanguage;
    QComboBox* subtitle = window->cmbSubtitle;
    // Renders the tick states as one string: 'x' for ticked, 'o' for unticked, '-' for an item
    // without CheckStateRole data. For example, "xxx-" is three ticked subtitles and a "None"
    // without a box.
    const auto ticks = [](const QComboBox* combo) {
        QString marks;
        for (int i = 0; i < combo->count(); ++i) {
            const QVariant state = combo->itemData(i, Qt::CheckStateRole);
            marks += !state.isValid() ? '-' : state.value<Qt::CheckState>() == Qt::Checked ? 'x' : 'o';
        }
        return marks;
    };
    QCOMPARE(ticks(audio), QStringLiteral("xxxxxxxx"));
    QCOMPARE(ticks(subtitle), QStringLiteral("xxx-")); // "None" has no box

    audio->showPopup();
    QAbstractItemView* view = audio->view();
    // The popup opens asynchronously, so QTRY_VERIFY polls the event loop until the view is
    // visible.
    QTRY_VERIFY(view->isVisible());
    // Gives a point at the vertical centre of a popup row: x 8 lands on the item's check box, and
    // x 60 lands on its text.
    const auto itemPoint = [view](int row, int x) {
        return QPoint(x, view->visualRect(view->model()->index(row, 0)).center().y());
    };
    // A click on item 1's box unticks it and leaves the popup open. The record's AudioTracks then
    // holds the seven tracks still ticked.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemPoint(1, 8));
    QCOMPARE(ticks(audio), QStringLiteral("xoxxxxxx"));
    TlvFilesRecord* record = list->Rows().Record(0);
    QVERIFY(record->AudioTracks);
    QCOMPARE(record->AudioTracks->size(), 7u);
    QVERIFY(view->isVisible());
    view->setCurrentIndex(view->model()->index(2, 0));
    // Space on the current item toggles it as the box click did: item 2 becomes unticked,
    // "xooxxxxx".
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(ticks(audio), QStringLiteral("xooxxxxx"));
    // A click on item 1's text chooses it (0x81) and closes the popup. The chosen audio is ticked
    // again, while item 2 stays unticked, "xxoxxxxx".
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemPoint(1, 60)); // the text: chosen
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(record->AudioStreamId, 0x81);
    QCOMPARE(ticks(audio), QStringLiteral("xxoxxxxx")); // the chosen audio is a track

    // Another row under a format with one audio track: the chosen audio alone.
    {
        TIniFile settings(GlobalObject->SettingsFile());
        // Format 103 takes a single audio track. Row 3 has no ticks of its own, so it starts from
        // its chosen audio alone: "xo", with both subtitles unticked.
        QVERIFY(WriteFormatChoice(settings, FormatCodeCaption(103), 103));
    }
    clickRow(list, 3);
    QCOMPARE(ticks(audio), QStringLiteral("xo"));
    QCOMPARE(ticks(subtitle), QStringLiteral("oo-"));
    // Row 0 keeps the ticks set under format 300, even though the format has since changed.
    clickRow(list, 0); // the first row's own ticks hold for every format
    QCOMPARE(ticks(audio), QStringLiteral("xxoxxxxx"));
}

// Title 4 of the multi disc marks its German subtitle as forced: it is the default with the German audio,
// follows the audio while it is the default, and stays once the user chose another.
void TSourceListTest::forcedSubtitleFollowsTheAudioLanguage() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(testDiscs + "/multi");
    TSourceList* list = window->lvFiles;
    clickRow(list, 3);
    TlvFilesRecord* record = list->Rows().Record(3);
    // Row 3's default audio is 0xC0, and the forced subtitle 0x20 comes selected with it, listed
    // first as "Deutsch — forced".
    QCOMPARE(record->AudioStreamId, 0xC0);
    QCOMPARE(record->SubtitleStreamId, 0x20);
    QCOMPARE(comboItems(window->cmbSubtitle),
             (QStringList{"Deutsch — forced (0x20)", "English (0x21)", "None"}));
    QCOMPARE(window->cmbSubtitle->currentIndex(), 0);
    // Choosing the English audio drops the forced subtitle: the stream id becomes 0 and "None"
    // (index 2) is shown.
    emit window->cmbAudioLanguage->activated(1); // English
    QCOMPARE(record->SubtitleStreamId, 0);
    QCOMPARE(window->cmbSubtitle->currentIndex(), 2);
    // Going back to audio item 0 brings the forced subtitle back, because the subtitle was still
    // the default one.
    emit window->cmbAudioLanguage->activated(0);
    QCOMPARE(record->SubtitleStreamId, 0x20);
    QCOMPARE(window->cmbSubtitle->currentIndex(), 0);
    // Once the user has chosen the English subtitle, a later audio change keeps it at 0x21.
    emit window->cmbSubtitle->activated(1);
    emit window->cmbAudioLanguage->activated(1);
    QCOMPARE(record->SubtitleStreamId, 0x21);
    QCOMPARE(window->cmbSubtitle->currentIndex(), 1);
    // The other titles mark nothing as forced.
    QCOMPARE(list->Rows().Record(0)->SubtitleStreamId, 0);
}

void TSourceListTest::secondImportReplacesTheRows() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(testDiscs + "/multi");
    // The first row of the "multi" import gets a trim and a crop. The second import builds fresh
    // records, so the count is the sample's 2 and both values are back to 0.
    window->Rows.Record(0)->TrimLength = 1000000;
    window->Rows.Record(0)->CropTop = 8;
    window->SubMOpenDriverClick(sampleDisc);
    QCOMPARE(window->Rows.Count(), 2);
    QCOMPARE(window->Rows.Record(0)->TrimLength, 0);
    QCOMPARE(window->Rows.Record(0)->CropTop, 0);
    QCOMPARE(window->DriveRoot(), sampleDisc);
}

void TSourceListTest::importFailures_data() {
    // Each row names a disc path, the captions of the messages expected in order, the start of
    // each message's text, and the rows expected after a partial import.
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("messages"); // each the start of the text shown
    QTest::addColumn<QStringList>("rows");     // empty: the sample disc's rows are kept
    const QString noTitle =
        QStringLiteral("No DVD title(s) found. Maybe not a valid DVD.\n"
                       "Can't read the video manager information (VIDEO_TS.IFO) of the disc at");
    // Only title 1 is unreadable: one warning, and title 2 is still imported. The list is replaced
    // and DriveRoot moves to this disc.
    QTest::newRow("unreadable first title")
        << QString::fromStdString(testDiscs + "/corrupt_vts") << QStringList{"Warning"}
        << QStringList{"Title #1 is invalid: can't read the information of title set 1 (VTS_01_0.IFO)"}
        << QStringList{"DVD Title 2"};
    // Both titles fail, so there is one warning per title and no row; the sample rows stay.
    QTest::newRow("every title unreadable")
        << QString::fromStdString(testDiscs + "/bad_title_table") << QStringList{"Warning", "Warning"}
        << QStringList{"Title #1 is invalid: title set 1 has no title 5",
                       "Title #2 is invalid: its title set 9 is not on the disc"}
        << QStringList{};
    // A disc without a readable title table gives one information message (caption "Message") that
    // starts with noTitle.
    QTest::newRow("no title table") << QString::fromStdString(testDiscs + "/corrupt_vmg")
                                    << QStringList{"Message"} << QStringList{noTitle} << QStringList{};
    QTest::newRow("missing path") << QString::fromStdString(testDiscs + "/no such disc")
                                  << QStringList{"Warning"} << QStringList{"Can't find a DVD Disk!"}
                                  << QStringList{};
    // /dev/null is not a folder, so this path cannot exist; it gets the same warning as a missing
    // folder.
    QTest::newRow("drive without a medium") << "/dev/null/sr0" << QStringList{"Warning"}
                                            << QStringList{"Can't find a DVD Disk!"} << QStringList{};
    QTest::newRow("empty folder") << "$EMPTY" << QStringList{"Message"} << QStringList{noTitle}
                                  << QStringList{};
    // A plain file gets only the first line of noTitle as its expected prefix.
    QTest::newRow("a file that is no disc")
        << "$FILE" << QStringList{"Message"} << QStringList{"No DVD title(s) found. Maybe not a valid DVD.\n"}
        << QStringList{};
}

// A disc that cannot be imported says why and leaves the list as it was, ready to convert.
void TSourceListTest::importFailures() {
    QFETCH(QString, disc);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, rows);
    TFreshFolders folders;
    QTemporaryDir empty;
    QFile notes(empty.path() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a disc");
    notes.close();
    // "$FILE" becomes the path of a small text file, and "$EMPTY" becomes a new empty subfolder of
    // the temporary directory.
    disc.replace(QStringLiteral("$FILE"), notes.fileName());
    QDir(empty.path()).mkdir(QStringLiteral("empty"));
    disc.replace(QStringLiteral("$EMPTY"), empty.path() + QStringLiteral("/empty"));
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    // A crop on row 1 marks the sample rows, so a kept list can be told apart from a re-imported
    // one.
    window->Rows.Record(1)->CropTop = 8;
    // The recorder is emptied after the sample import, so only the failing import's messages are
    // compared.
    Recorder().Clear();
    window->SubMOpenDriverClick(disc.toStdString());
    QStringList shownCaptions, shownTexts;
    for (const TShownMessage& m : Recorder().Messages) {
        shownCaptions << QString::fromStdString(m.Caption);
        shownTexts << QString::fromStdString(m.Text);
    }
    // The counts are compared first, so the index loop stays in range. startsWith is used because
    // the shown texts continue past the expected prefix.
    QCOMPARE(shownTexts.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(shownTexts[i].startsWith(messages[i]), qPrintable(shownTexts[i]));
    QCOMPARE(shownCaptions, captions);
    // The single-"Message" cases must also be recorded as mkInformation.
    if (captions == QStringList{"Message"}) QCOMPARE(Recorder().Messages[0].Kind, mkInformation);
    QStringList rowCaptions;
    for (int row = 0; row < window->Rows.Count(); ++row)
        rowCaptions << QString::fromStdString(window->Rows.Text(row, TSourceRows::lcSource));
    // A partial import replaced the list: check its rows and the new root, then return, since the
    // checks below are for a kept list.
    if (!rows.isEmpty()) {
        QCOMPARE(rowCaptions, rows);
        QCOMPARE(QString::fromStdString(window->DriveRoot()), disc);
        QCOMPARE(window->Rows.Record(0)->TitleIndex, 1);
        QCOMPARE(window->Rows.Selected(), 0);
        return;
    }
    // Rows.Text gives the bare source caption, without the suffix the view shows, so the kept rows
    // read "DVD Title 1" and "DVD Title 2".
    QCOMPARE(rowCaptions, (QStringList{"DVD Title 1", "DVD Title 2"}));
    QCOMPARE(window->Rows.Record(1)->CropTop, 8);
    QCOMPARE(window->DriveRoot(), sampleDisc);
    // The kept rows still convert: their titles are read again from their own disc.
    Recorder().Clear();
    // SetUpBatch builds one task per row, 2 here, without any message. ClearTasks empties the
    // component's tasks again before the test ends.
    QVERIFY(window->Batch().SetUpBatch());
    QCOMPARE(window->Batch().Component().TasksCount(), 2);
    QVERIFY(Recorder().Messages.empty());
    window->Batch().Component().ClearTasks();
}

void TSourceListTest::discThatCrashesTheReaderKeepsTheList() {
    // Runs only when DoubleFreeIsFatal is set, as the skip text explains.
    if (!DoubleFreeIsFatal) QSKIP("libdvdread's double free does not end the reading process in this build");
    TFreshFolders folders;
    QTemporaryDir damaged;
    const std::string videoTs = damaged.path().toStdString() + "/VIDEO_TS";
    // Copies the sample's VIDEO_TS folder and truncates both VIDEO_TS.IFO and its .BUP copy to
    // 2500 bytes, so both navigation files are damaged.
    std::filesystem::copy(sampleDisc + "/VIDEO_TS", videoTs);
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"})
        std::filesystem::resize_file(videoTs + name, 2500);
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    window->Rows.Record(1)->TrimLength = 1000000;
    Recorder().Clear();
    window->SubMOpenDriverClick(damaged.path().toStdString());
    // Exactly one warning is expected; rfind(prefix, 0) == 0 is a starts-with test.
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), QStringLiteral("Warning"));
    QVERIFY2(Recorder().Messages[0].Text.rfind("The disc's navigation files are damaged (", 0) == 0,
             Recorder().Messages[0].Text.c_str());
    QCOMPARE(window->Rows.Count(), 2);
    QCOMPARE(window->Rows.Record(1)->TrimLength, 1000000);
    QCOMPARE(window->DriveRoot(), sampleDisc);
    // The rows can still be converted: their titles are read again at Start.
    TDvdTitleInfo title;
    // After the failed import GetDvdTitle still reads title 1, 720 wide, while DriveRoot stays the
    // sample disc.
    QVERIFY(GetDvdTitle(1, title));
    QCOMPARE(title.Width, 720);
}

void TSourceListTest::discMenuOffersTheSampleAndFolders() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    QCOMPARE(window->mnuAddDVDDriver->title(), QStringLiteral("Add DVD Driver"));
    // The folder entry and the sample sit beside the drive list, which says when there is no drive.
    QCOMPARE(window->pmDVD->actions(), (QList<QAction*>{window->mnuAddDVDDriver->menuAction(),
                                                        window->mnuAddDVDFolder, window->mnuSampleDVD}));
    QVERIFY(window->mnuSampleDVD->isVisible());
    // ListDrives is replaced by a lambda, and BuildDvdMenu rebuilds the drive submenu from it. An
    // empty list gives one disabled "No drive found" entry.
    window->ListDrives = [] { return std::vector<TOpticalDrive>(); };
    window->BuildDvdMenu();
    QCOMPARE(window->mnuAddDVDDriver->actions().size(), 1);
    QCOMPARE(window->mnuAddDVDDriver->actions()[0]->text(), QStringLiteral("No drive found"));
    QVERIFY(!window->mnuAddDVDDriver->actions()[0]->isEnabled());
    // One drive gives one enabled entry, captioned by DriveEntryCaption as "device: label".
    window->ListDrives = [] { return std::vector<TOpticalDrive>{{"/dev/sr0", "MY_DISC"}}; };
    window->BuildDvdMenu();
    QCOMPARE(window->mnuAddDVDDriver->actions().size(), 1);
    QCOMPARE(window->mnuAddDVDDriver->actions()[0]->text(), QStringLiteral("/dev/sr0: MY_DISC"));
    QVERIFY(window->mnuAddDVDDriver->actions()[0]->isEnabled());
    // Rebuilding changes only the submenu; the top menu still has its three actions.
    QCOMPARE(window->pmDVD->actions().size(), 3);
    QCOMPARE(window->mnuAddDVDFolder->text(), QStringLiteral("Add DVD Folder or ISO..."));
    window->mnuSampleDVD->trigger();
    QCOMPARE(window->Rows.Count(), 2);
    // A chosen ISO image is imported; a cancelled choice changes nothing.
    window->ChooseDiscPath = [] { return sampleDisc + "/sample.iso"; };
    window->mnuAddDVDFolder->trigger();
    QCOMPARE(window->DriveRoot(), sampleDisc + "/sample.iso");
    QCOMPARE(window->Rows.Count(), 2);
    // An empty string is a cancelled choice: DriveRoot and the rows stay as the ISO import left
    // them.
    window->ChooseDiscPath = [] { return std::string(); };
    window->mnuAddDVDFolder->trigger();
    QCOMPARE(window->DriveRoot(), sampleDisc + "/sample.iso");
    QCOMPARE(window->Rows.Count(), 2);
    QCOMPARE(DriveEntryCaption({"/dev/sr0", "MY_DISC"}), std::string("/dev/sr0: MY_DISC"));
    // An empty label leaves the caption ending at the colon.
    QCOMPARE(DriveEntryCaption({"/dev/sr1", ""}), std::string("/dev/sr1:"));
}

void TSourceListTest::discRootOfChoice_data() {
    // Image and device paths are kept as they are. An IFO inside VIDEO_TS, in either letter case,
    // or the VIDEO_TS folder itself (with or without a trailing slash) maps to the folder above
    // VIDEO_TS. A loose VIDEO_TS.IFO maps to its own folder.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("root");
    QTest::newRow("image") << "/discs/film.iso"
                           << "/discs/film.iso";
    QTest::newRow("video manager") << "/discs/film/VIDEO_TS/VIDEO_TS.IFO"
                                   << "/discs/film";
    QTest::newRow("title set, lower case") << "/discs/film/video_ts/vts_01_0.ifo"
                                           << "/discs/film";
    QTest::newRow("loose IFO") << "/discs/copy/VIDEO_TS.IFO"
                               << "/discs/copy";
    QTest::newRow("VIDEO_TS folder") << "/discs/film/VIDEO_TS"
                                     << "/discs/film";
    QTest::newRow("VIDEO_TS folder with a slash") << "/discs/film/video_ts/"
                                                  << "/discs/film";
    QTest::newRow("disc folder") << "/discs/film"
                                 << "/discs/film";
    QTest::newRow("device") << "/dev/sr0"
                            << "/dev/sr0";
}

void TSourceListTest::discRootOfChoice() {
    QFETCH(QString, chosen);
    QFETCH(QString, root);
    // Compared as QString so that a failure prints both paths.
    QCOMPARE(QString::fromStdString(DiscRootOfChoice(chosen.toStdString())), root);
}

void TSourceListTest::chapterArrows_data() {
    // btnUp and btnDown move From, btnUp1 and btnDown1 move To, each within 1..count. From moved
    // past To drags To along (1,1 becomes 2,2), and To moved below From drags From (2,2 becomes
    // 1,1). Zero stays zero.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<int>("newFrom");
    QTest::addColumn<int>("newTo");
    // One row per arrow on a one-chapter title, where no arrow can move anything.
    for (const char* arrow : {"btnUp", "btnDown", "btnUp1", "btnDown1"})
        QTest::newRow(qPrintable(QStringLiteral("one chapter, %1").arg(arrow)))
            << 1 << 1 << 1 << arrow << 1 << 1;
    QTest::newRow("from up") << 3 << 1 << 3 << "btnUp" << 2 << 3;
    QTest::newRow("from up drags to") << 3 << 1 << 1 << "btnUp" << 2 << 2;
    QTest::newRow("from up at the end") << 3 << 3 << 3 << "btnUp" << 3 << 3;
    QTest::newRow("from down") << 3 << 2 << 3 << "btnDown" << 1 << 3;
    QTest::newRow("from down at 1") << 3 << 1 << 3 << "btnDown" << 1 << 3;
    QTest::newRow("to up") << 3 << 1 << 2 << "btnUp1" << 1 << 3;
    QTest::newRow("to up at the end") << 3 << 1 << 3 << "btnUp1" << 1 << 3;
    QTest::newRow("to down") << 5 << 2 << 4 << "btnDown1" << 2 << 3;
    QTest::newRow("to down drags from") << 3 << 2 << 2 << "btnDown1" << 1 << 1;
    QTest::newRow("to down at 1") << 3 << 1 << 1 << "btnDown1" << 1 << 1;
    QTest::newRow("zero stays") << 3 << 0 << 0 << "btnUp" << 0 << 0;
    QTest::newRow("zero to stays") << 3 << 0 << 0 << "btnDown1" << 0 << 0;
}

void TSourceListTest::chapterArrows() {
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, arrow);
    QFETCH(int, newFrom);
    QFETCH(int, newTo);
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    TlvFilesRecord* record = window->Rows.Record(0);
    // The record is edited before the row is clicked, so the click refills edtFrom and edtTo from
    // these values. The arrows parse those fields, as chapterEditWithoutANumberIsReported shows.
    record->Title.ChapterCount = count;
    record->ChapterFrom = from;
    record->ChapterTo = to;
    clickRow(window->lvFiles, 0);
    // The button is looked up by its object name, the data string. It repeats every 100 ms while
    // held; a single click steps once.
    auto* button = window->findChild<QToolButton*>(arrow);
    QVERIFY(button);
    QVERIFY(button->autoRepeat());
    QCOMPARE(button->autoRepeatInterval(), 100);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(record->ChapterFrom, newFrom);
    QCOMPARE(record->ChapterTo, newTo);
    QCOMPARE(window->edtFrom->text(), QString::number(newFrom));
    QCOMPARE(window->edtTo->text(), QString::number(newTo));
    QVERIFY(Recorder().Messages.empty());
}

void TSourceListTest::chapterEditWithoutANumberIsReported() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    // btnUp parses edtFrom. Text that is not a number gives one mkError message and leaves
    // ChapterFrom at 1.
    window->edtFrom->setText(QStringLiteral("abc"));
    QTest::mouseClick(window->btnUp, Qt::LeftButton);
    QCOMPARE(Recorder().Messages.size(), size_t(1));
    QCOMPARE(Recorder().Messages[0].Text, std::string("'abc' is not a valid integer value."));
    QCOMPARE(Recorder().Messages[0].Kind, mkError);
    QCOMPARE(window->Rows.Record(0)->ChapterFrom, 1);
}

void TSourceListTest::arrowsNeedASelectedRow() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    // Before any import the arrows and both combos are disabled.
    for (QToolButton* arrow : {window->btnUp, window->btnDown, window->btnUp1, window->btnDown1})
        QVERIFY(!arrow->isEnabled());
    QVERIFY(!window->cmbAudioLanguage->isEnabled());
    QVERIFY(!window->cmbSubtitle->isEnabled());
    window->SubMOpenDriverClick(sampleDisc);
    // With rows present but none selected, the arrows and the subtitle combo are disabled again.
    window->lvFiles->clearSelection();
    for (QToolButton* arrow : {window->btnUp, window->btnDown, window->btnUp1, window->btnDown1})
        QVERIFY(!arrow->isEnabled());
    QVERIFY(!window->cmbSubtitle->isEnabled());
}

void TSourceListTest::checkBoxToggles() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    TSourceList* list = window->lvFiles;
    const QRect rect = list->visualItemRect(list->topLevelItem(1));
    // A click at x 8 hits row 1's check box, so only that row stays ticked; a second click ticks
    // it again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, rect.center().y()));
    QVERIFY(!list->Rows().Checked(1));
    QCOMPARE(list->Rows().CheckedCount(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, rect.center().y()));
    QVERIFY(list->Rows().Checked(1));
    // A click on the caption selects without toggling.
    clickRow(list, 0);
    QVERIFY(list->Rows().Checked(0));
    // Space toggles the tick of the selected row.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!list->Rows().Checked(0));
}

void TSourceListTest::clearing() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    // The pause button is enabled by hand; clearing disables it along with the preview.
    window->PreviewPanel->imgbtnPause->setEnabled(true);
    QTest::mouseClick(window->btnClear, Qt::LeftButton);
    QCOMPARE(window->Rows.Count(), 0);
    QVERIFY(!window->lvFiles->IsReportStyle());
    // The list goes back to a single column outside report style.
    QCOMPARE(window->lvFiles->columnCount(), 1);
    for (QComboBox* combo : {window->cmbAudioLanguage, window->cmbSubtitle}) {
        QCOMPARE(combo->count(), 0);
        QVERIFY(!combo->isEnabled());
    }
    QVERIFY(window->edtFrom->text().isEmpty());
    QVERIFY(window->edtTo->text().isEmpty());
    QVERIFY(!window->PreviewPanel->imgbtnPause->isEnabled()); // the preview was stopped
    // The File menu's "&Clear" does the same.
    window->SubMOpenDriverClick(sampleDisc);
    window->mnuClear->trigger();
    QCOMPARE(window->Rows.Count(), 0);
}

void TSourceListTest::clearingAnEmptyListDoesNothing() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    // With no rows, Clear leaves everything alone: pause stays enabled and edtFrom keeps "7", so
    // no reset runs for an empty list.
    window->PreviewPanel->imgbtnPause->setEnabled(true);
    window->edtFrom->setText(QStringLiteral("7"));
    QTest::mouseClick(window->btnClear, Qt::LeftButton);
    QVERIFY(window->PreviewPanel->imgbtnPause->isEnabled());
    QCOMPARE(window->edtFrom->text(), QStringLiteral("7"));
}

void TSourceListTest::clearAsksWhenRowsCarryEdits_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("trim") << QStringLiteral("trim");
    QTest::newRow("crop") << QStringLiteral("crop");
    QTest::newRow("marks") << QStringLiteral("marks");
    QTest::newRow("adjustment") << QStringLiteral("adjustment");
}

// Clear asks first when a row carries work of the edit dialogs; No keeps the rows. Without such work it
// clears at once.
void TSourceListTest::clearAsksWhenRowsCarryEdits() {
    QFETCH(QString, edit);
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    TlvFilesRecord& record = *window->Rows.Record(1);
    // Only row 1 gets the edit, so the question counts one title ("1 title are lost").
    if (edit == QStringLiteral("trim")) record.StartTime = 1000000;
    if (edit == QStringLiteral("crop")) record.CropLeft = 8;
    if (edit == QStringLiteral("marks")) record.Marks = {std::make_shared<TWmRec>()};
    if (edit == QStringLiteral("adjustment")) record.Contrast = 20;
    Recorder().Clear();
    // Answer false is the "No" reply: one question is asked and both rows stay.
    Recorder().Answer = false;
    QTest::mouseClick(window->btnClear, Qt::LeftButton);
    QCOMPARE(window->Rows.Count(), 2);
    QCOMPARE(Recorder().Questions.size(), size_t(1));
    QVERIFY2(Recorder().Questions[0].starts_with("Clear the list?") &&
                 Recorder().Questions[0].find("1 title are lost") != std::string::npos,
             Recorder().Questions[0].c_str());
    // The menu path with a "Yes" reply clears the list.
    Recorder().Answer = true;
    window->mnuClear->trigger();
    QCOMPARE(window->Rows.Count(), 0);
    // Nothing to lose: no question.
    window->SubMOpenDriverClick(sampleDisc);
    Recorder().Clear();
    QTest::mouseClick(window->btnClear, Qt::LeftButton);
    QCOMPARE(window->Rows.Count(), 0);
    QVERIFY(Recorder().Questions.empty());
}

// Delete in the list and "Remove" of the Edit menu (also its right-click menu) remove the selected row; the
// row below takes the selection, and a row that plays in the preview stops it.
void TSourceListTest::removingRows() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    QCOMPARE(window->Rows.Count(), 2);
    // The window is made active so that key presses and the Delete shortcut reach it.
    QApplication::setActiveWindow(window.get());
    TSourceList* list = window->lvFiles;
    // Delete while the list has the keyboard.
    clickRow(list, 0);
    list->setFocus();
    // Delete removes selected row 0. The row below moves up to index 0 and takes the selection, so
    // the combos stay enabled.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(window->Rows.Count(), 1);
    QCOMPARE(window->Rows.Text(0, TSourceRows::lcSource), std::string("DVD Title 2"));
    QCOMPARE(window->Rows.Selected(), 0);
    QCOMPARE(window->cmbAudioLanguage->isEnabled(), true);
    // Delete in a text field deletes text only.
    window->edDirectory->setFocus();
    window->edDirectory->setCursorPosition(0);
    const QString folder = window->edDirectory->text();
    QTest::keyClick(window->edDirectory, Qt::Key_Delete);
    QCOMPARE(window->Rows.Count(), 1);
    QCOMPARE(window->edDirectory->text(), folder.mid(1));
    // The right-click menu, on the last row while the preview plays it.
    window->PreviewPanel->imgbtnPlayClick();
    QCOMPARE(window->PreviewPanel->PreviewRow(), 0);
    // A right press on the row opens pmEdit, where Remove is enabled and carries the Delete
    // shortcut.
    QTest::mousePress(list->viewport(), Qt::RightButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QVERIFY(window->pmEdit->isVisible());
    QVERIFY(window->mnuRemove->isEnabled());
    QCOMPARE(window->mnuRemove->shortcut(), QKeySequence(Qt::Key_Delete));
    window->mnuRemove->trigger();
    window->pmEdit->hide();
    QCOMPARE(window->Rows.Count(), 0);
    // Removing the played row stops the preview. The empty list leaves report style and disables
    // the audio combo and Remove.
    QVERIFY(window->PreviewPanel->Stopped());
    QVERIFY(!list->IsReportStyle());
    QVERIFY(!window->cmbAudioLanguage->isEnabled());
    QVERIFY(!window->mnuRemove->isEnabled());
}

// Texts longer than their place: the stream combos cut theirs with an ellipsis, show it whole as the hint
// and open their list wide enough; a list cell cuts its text and shows it whole as its tool tip.
void TSourceListTest::longTextsAreCutAndShownWhole() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    // The cast fails, and the test stops, unless the audio combo is a TElidingComboBox.
    auto* audio = dynamic_cast<TElidingComboBox*>(window->cmbAudioLanguage);
    QVERIFY(audio);
    const QString whole = audio->currentText();
    // This first checks that the sample's first audio caption is wider than the combo, since the
    // checks below need a cut text.
    QVERIFY2(audio->fontMetrics().horizontalAdvance(whole) > audio->width(), qPrintable(whole));
    // The shown text ends with U+2026, the ellipsis, and differs from the whole text, which
    // becomes the tool tip.
    QVERIFY2(audio->ShownText().endsWith(QChar(0x2026)) && audio->ShownText() != whole,
             qPrintable(audio->ShownText()));
    QCOMPARE(audio->toolTip(), whole);
    // The popup is wider than every item's text in the popup's own font.
    for (int i = 0; i < audio->count(); ++i)
        QVERIFY(audio->ListWidth() > audio->view()->fontMetrics().horizontalAdvance(audio->itemText(i)));

    TSourceList* list = window->lvFiles;
    // Sends a ToolTip help event at the centre of row 0's cell, with local and global positions,
    // as Qt does when the mouse rests there.
    const auto askToolTip = [&](int column) {
        const QRect cell = list->visualRect(list->model()->index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
    };
    const std::string progress = "Cancelled: the file misses its last 12 seconds";
    const QTreeWidgetItem* item = list->topLevelItem(0);
    // A progress text too long for its cell must appear in the tool tip whole, once, and at its
    // start.
    window->Rows.SetText(0, TSourceRows::lcProgress, progress);
    askToolTip(TSourceRows::lcProgress);
    QVERIFY(QToolTip::isVisible());
    // Whole, once, above any other tool tip of the cell.
    QVERIFY2(QToolTip::text().startsWith(QString::fromStdString(progress)) &&
                 QToolTip::text().count(QString::fromStdString(progress)) == 1,
             qPrintable(QToolTip::text()));
    // A text that fits shows the cell's own tool tip only.
    window->Rows.SetText(0, TSourceRows::lcProgress, "100%");
    askToolTip(TSourceRows::lcProgress);
    const QString own = item->toolTip(TSourceRows::lcProgress);
    if (own.isEmpty())
        QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    else
        QVERIFY(QTest::qWaitFor([&] { return QToolTip::text() == own; }, 5000));
}

void TSourceListTest::dropImportsTheDisc_data() {
    // Both columns are suffixes of sampleDisc. A dropped disc folder, its VIDEO_TS folder or its
    // VIDEO_TS.IFO imports the disc folder, while an ISO image imports the image itself.
    QTest::addColumn<QString>("dropped"); // below the sample disc's folder
    QTest::addColumn<QString>("root");    // the disc imported, below the same folder
    QTest::newRow("disc folder") << ""
                                 << "";
    QTest::newRow("VIDEO_TS folder") << "/VIDEO_TS"
                                     << "";
    QTest::newRow("VIDEO_TS.IFO") << "/VIDEO_TS/VIDEO_TS.IFO"
                                  << "";
    QTest::newRow("ISO image") << "/sample.iso"
                               << "/sample.iso";
}

// A disc dropped on the window is imported once the drop has ended.
void TSourceListTest::dropImportsTheDisc() {
    QFETCH(QString, dropped);
    QFETCH(QString, root);
    TFreshFolders folders;
    auto window = shownMainWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(sampleDisc) + dropped)});
    const QPoint at = window->lvFiles->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    // Both enter and drop must be accepted. The import runs only after the drop has ended, so
    // qWaitFor polls until the two rows appear (up to its default of 5000 ms).
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(QTest::qWaitFor([&] { return window->Rows.Count() == 2; }));
    QCOMPARE(QString::fromStdString(window->DriveRoot()), QString::fromStdString(sampleDisc) + root);
    QVERIFY(Recorder().Messages.empty());
}

// What cannot be a disc is not taken: the list stays as it was.
void TSourceListTest::dropOfAnotherFileIsRefused() {
    TFreshFolders folders;
    auto window = shownMainWindow();
    QTemporaryDir dir;
    QFile notes(dir.path() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(notes.fileName()), QUrl(QStringLiteral("https://example.org/disc.iso"))});
    QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt events start out accepted, so acceptance is cleared before sending; isAccepted then
    // reflects only the window's answer.
    enter.setAccepted(false);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPoint(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(!drop.isAccepted());
    // Lets any deferred work run before the list is checked, so a late import would show up in the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(window->Rows.Count(), 0);
    QVERIFY(Recorder().Messages.empty());
}

void TSourceListTest::startArgumentImportsTheDisc_data() {
    // The argument forms tried: a plain folder, an option before the folder, and a file URL of the
    // folder's VIDEO_TS.
    QTest::addColumn<QStringList>("arguments"); // after the program
    const QString disc = QString::fromStdString(sampleDisc);
    QTest::newRow("folder") << QStringList{disc};
    QTest::newRow("option first") << QStringList{QStringLiteral("-style=fusion"), disc};
    QTest::newRow("file address") << QStringList{
        QUrl::fromLocalFile(disc + QStringLiteral("/VIDEO_TS")).toString()};
}

// "quintordvd PATH" imports PATH.
void TSourceListTest::startArgumentImportsTheDisc() {
    QFETCH(QStringList, arguments);
    TFreshFolders folders;
    auto window = shownMainWindow();
    // The program name goes first, as in argv; every form imports the sample disc.
    window->OpenArguments(QStringList{QStringLiteral("quintordvd")} + arguments);
    QCOMPARE(window->Rows.Count(), 2);
    QCOMPARE(window->DriveRoot(), sampleDisc);
    // With only the program name there is nothing to import, and the rows from before stay.
    window->OpenArguments({QStringLiteral("quintordvd")});
    QCOMPARE(window->Rows.Count(), 2);
    QVERIFY(Recorder().Messages.empty());
}

REGISTER_APP_TEST(TSourceListTest);
#include "SourceListTest.moc"
