// The watermark editor without its player: the entries built from a row when the source opens, adding,
// changing, deleting and moving marks, what Ok stores, and the preview hook's due layers.
#include "BitmapLayer.h"
#include "Bitmap.h"
#include "ColorBox.h"
#include "FontBox.h"
#include "GlobalObject.h"
#include "VideoPanel.h"
#include "FFmpegLoader.h"
#include "DVDPlugIn.h"
#include "InterfaceServices.h"
#include "LayerView.h"
#include "MainThread.h"
#include "TrackBar.h"
#include "Tracker2.h"
#include "WaterMarkForm.h"
#include "WaterMarkRender.h"
#include "WmPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Folder of the picture files used for image marks; the trailing slash lets a bare file name be
// appended, as in pictures + "red.png".
const QString pictures = QStringLiteral(QUINTOR_PICTURE_MEDIA_DIR "/");

// Builds a text mark as a row stores it. The box is always 120 x 30 and the font is white 20-point
// on a navy (0, 0, 128) background, so tests can compare a layer's Location with (x, y, 120, 30)
// and its corner pixel with that colour.
std::shared_ptr<TWmRec> storedText(const std::string& text, int x, int y, int opacity, int start, int end) {
    auto mark = std::make_shared<TWmRec>();
    mark->Kind = wkText;
    mark->MarkText = text;
    mark->MarkFont.Name = "DejaVu Sans";
    mark->MarkFont.Size = 20;
    mark->MarkFont.Color = {255, 255, 255};
    mark->TextX = x;
    mark->TextY = y;
    mark->TextW = 120;
    mark->TextH = 30;
    mark->TextOpacity = opacity;
    mark->HasBackColor = true;
    mark->BackColor = {0, 0, 128};
    mark->StartSec = start;
    mark->EndSec = end;
    return mark;
}

// The picture counterpart of storedText: a 40 x 30 box with no font or background. Only the path
// is stored; the file is not read here.
std::shared_ptr<TWmRec> storedPicture(const QString& file, int x, int y, int opacity, int start, int end) {
    auto mark = std::make_shared<TWmRec>();
    mark->Kind = wkImage;
    mark->ImageFile = file.toStdString();
    mark->ImageX = x;
    mark->ImageY = y;
    mark->ImageW = 40;
    mark->ImageH = 30;
    mark->ImageOpacity = opacity;
    mark->StartSec = start;
    mark->EndSec = end;
    return mark;
}

// An editor on the row, shown, its source "opened" as a 6-second 720 x 480 title.
struct TEditor {
    TfrmWaterMark Form;
    std::vector<std::string> Messages;
    // The form gets a disc path where nothing can be played, so show() below fails to open the
    // title and reports it through the message hook.
    explicit TEditor(TlvFilesRecord& row, bool open = true) : Form(&row, "/no/disc") {
        // Sends every message into Messages instead of a message box. The destructor resets the
        // services, so whatever the form reports after that no longer lands here.
        InterfaceServices().ShowMessage = [this](const std::string&, const std::string& text, TMessageKind) {
            Messages.push_back(text);
        };
        Form.show(); // the title cannot be played here: no disc
        // The open failure from show() is kept apart, so Messages holds only what a test's own
        // actions raise.
        OpenMessages = Messages;
        Messages.clear();
        // Stands in for the player's open callback: 6.5 s at 720 x 480. The editor works in whole
        // seconds, so new marks and the range end at 6, not 7. Without it the row's marks never
        // reach the list.
        if (open) Form.VUZivozoFileOpen(6'500'000, 720, 480);
    }
    std::vector<std::string> OpenMessages;
    // Runs before the members are destroyed, so Form is destroyed with the services already reset.
    ~TEditor() { ResetInterfaceServices(); }
    QListWidget* List() { return Form.Marks->lsbox; }
    // Two-thumb bar holding the selected mark's start (PositionL) and end (PositionU) in seconds.
    TTrackBar2* Range() { return Form.Placement->trcRange; }
};

// A black 720 x 480 frame through the preview hook, then shown as the player's display would.
void hookAndShow(TfrmWaterMark& form, int64_t pts) {
    TBitmap frame(720, 480);
    // The hook runs first. It sets each layer's visibility for pts and changes the frame's pixels
    // (crop outline, effects) before the view receives the picture.
    form.VUZivozoHook(frame, pts);
    // Wraps the bitmap's bytes, 3 per pixel in BGR order with the bitmap's own row pitch.
    // convertToFormat returns a new image, so picture does not depend on frame staying alive.
    const QImage picture = QImage(frame.Bits(), 720, 480, frame.Stride(), QImage::Format_BGR888)
                               .convertToFormat(QImage::Format_RGB32);
    // 440 x 293 keeps the frame's 3:2 shape (720 / 480 = 440 / 293.3).
    form.PreviewPicture(picture, QRect(0, 27, 440, 293));
}

} // namespace

class TWaterMarkFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before every other slot. If the libraries fail to load, QtTest skips the rest of
    // the case.
    void initTestCase() { QVERIFY(FFLoader().LoadLibs(ConverterLibraries)); }
    void reopeningShowsTheStoredMarks();
    void newMarksSpanTheWholeSource();
    void transparentTextIsStoredWithoutBackground();
    void deletingSelectsTheEntryBefore();
    void upAndDownKeepListAndDrawingOrder();
    void addImage();
    void positionTrackBarsAndNegativePlaces();
    void draggingAMarkSelectsItAndMovesTheTrackBars();
    void timeRangeArrows();
    void okWithoutSourceLeavesTheRow();
    void previewHookShowsOnlyDueLayers();
    void hookRunsWhileMarksChange();
    void playsTheTitleWithItsMarks();
    void caption_data();
    void caption();
    void effectPageAdjustsThePreviewAndIsStored();
    void helpOpensTheGuide();
    void fontsAreListedOnceByTheirNames();
    void seekBarSeeksOnClickAndKeys();
};

void TWaterMarkFormTest::reopeningShowsTheStoredMarks() {
    TlvFilesRecord row;
    // The text mark sits 12 pixels above the frame, so the round trip must keep a negative place.
    row.Marks = {storedText("First", 30, -12, 90, 1, 2),
                 storedPicture(pictures + "red.png", 500, 300, 200, 3, 5)};
    TEditor editor(row);
    QCOMPARE(editor.List()->count(), 2);
    QCOMPARE(editor.List()->item(0)->text(), QStringLiteral("First"));
    QCOMPARE(editor.List()->item(1)->text(), pictures + "red.png");
    const auto& items = editor.Form.Items();
    QCOMPARE(items[0]->MarkLayer->Location(), QRectF(30, -12, 120, 30));
    QCOMPARE(items[0]->MarkLayer->MasterAlpha(), 90);
    // The corner shows the mark's stored navy, not the green that new marks get.
    QCOMPARE(items[0]->MarkLayer->Bitmap().pixelColor(0, 0), QColor(0, 0, 128)); // its own background
    QCOMPARE(items[1]->MarkLayer->Location(), QRectF(500, 300, 40, 30));
    QCOMPARE(items[1]->MarkLayer->MasterAlpha(), 200);
    // Picture layers carry Tag 1; addImage checks the same for a freshly added picture.
    QCOMPARE(items[1]->MarkLayer->Tag(), 1);
    // The last entry is selected, its range and opacity shown.
    QCOMPARE(editor.List()->currentRow(), 1);
    QCOMPARE(editor.Form.SelectedLayer(), items[1]->MarkLayer);
    // The range bar shows StartSec and EndSec as stored, in whole seconds.
    QCOMPARE(editor.Range()->PositionL(), 3);
    QCOMPARE(editor.Range()->PositionU(), 5);
    // trcTextTran shows the selected mark's opacity for pictures as well as text.
    QCOMPARE(editor.Form.Placement->trcTextTran->value(), 200);
    QCOMPARE(editor.Form.Placement->edtStart->text(), QStringLiteral("0:00:03"));
    QVERIFY(!editor.Form.Marks->suiFontCmb->isEnabled()); // a picture has no font

    // Ok stores them back unchanged.
    const TWmRec before = *row.Marks[0];
    // Called directly rather than by mouse. It writes the entries back into row.Marks in list
    // order.
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks.size(), size_t{2});
    QCOMPARE(row.Marks[0]->TextX, 30);
    QCOMPARE(row.Marks[0]->TextY, -12);
    QCOMPARE(row.Marks[0]->TextOpacity, 90);
    // before was copied before Ok, so this compares with the size the row held originally.
    QCOMPARE(row.Marks[0]->MarkFont.Size, before.MarkFont.Size);
    QCOMPARE(row.Marks[0]->StartSec, 1);
    QCOMPARE(row.Marks[1]->ImageOpacity, 200);
    QCOMPARE(row.Marks[1]->EndSec, 5);
}

void TWaterMarkFormTest::newMarksSpanTheWholeSource() {
    TlvFilesRecord row;
    TEditor editor(row);
    // Before any mark the edits show the track bars' values.
    QCOMPARE(editor.Form.Placement->edtStart->text(), QStringLiteral("0:00:00"));
    QCOMPARE(editor.Form.Placement->edtEnd->text(), QStringLiteral("0:00:06"));
    QCOMPARE(editor.Form.Placement->edtTextVert->text(), QStringLiteral("0"));
    // A new text mark spans the whole source (0 to 6 s) and gets blue text on green at opacity
    // 125.
    QTest::mouseClick(editor.Form.Marks->btnAddText, Qt::LeftButton);
    const TWmItemRec& item = *editor.Form.Items().back();
    QCOMPARE(item.StartSec, 0);
    QCOMPARE(item.EndSec, 6);
    QCOMPARE(item.MarkText, std::string("Add Text"));
    QCOMPARE(item.MarkFont.Size, 26);
    QCOMPARE(item.MarkFont.Color, (TWmColor{0, 0, 255}));
    QVERIFY(item.HasBackColor);
    QCOMPARE(item.BackColor, (TWmColor{0, 128, 0}));
    QCOMPARE(item.TextOpacity, 125);
    // Centred on the middle of the view, the size of its text.
    const QRectF location = item.MarkLayer->Location();
    // Centre within 2 pixels of (360, 240), the middle of the 720 x 480 frame.
    QVERIFY(std::abs(location.center().x() - 360) < 2 && std::abs(location.center().y() - 240) < 2);
    QVERIFY(location.width() > 60 && location.height() > 25);
    QVERIFY(editor.Form.Marks->edt1->isVisible()); // the text is edited in place

    // End puts the caret after "Add Text", so the typed words are appended. The list entry follows
    // the edit on every key.
    QTest::keyClick(editor.Form.Marks->edt1, Qt::Key_End);
    QTest::keyClicks(editor.Form.Marks->edt1, QStringLiteral(" now"));
    QCOMPARE(editor.List()->item(0)->text(), QStringLiteral("Add Text now"));
    // The layer grows with its text; its box is not fixed.
    QVERIFY(item.MarkLayer->Location().width() > location.width());
    // Enter and Escape end the typing; they neither press a button nor close the editor.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(editor.Form.Marks->edt1, key);
        QVERIFY(!editor.Form.Marks->edt1->isVisible());
        QCOMPARE(editor.List()->count(), 1);
        QVERIFY(editor.Form.isVisible());
        // A click selects the entry and a double-click opens the in-place edit again. Each pass
        // therefore ends with the edit shown, so the next key has a target.
        const QPoint entry = editor.List()->visualItemRect(editor.List()->item(0)).center();
        QTest::mouseClick(editor.List()->viewport(), Qt::LeftButton, {}, entry);
        QTest::mouseDClick(editor.List()->viewport(), Qt::LeftButton, {}, entry);
        QVERIFY(editor.Form.Marks->edt1->isVisible());
    }
    // Neither key accepted the editor.
    QCOMPARE(editor.Form.result(), 0);
}

void TWaterMarkFormTest::transparentTextIsStoredWithoutBackground() {
    TlvFilesRecord row;
    TEditor editor(row);
    // rb2 is the no-background choice; new text takes the choice made before it is added.
    editor.Form.Marks->rb2->setChecked(true);
    editor.Form.btnAddTextClick();
    TBitmapLayer* layer = editor.Form.Items().back()->MarkLayer;
    // No background: the corner pixel is see-through.
    QCOMPARE(qAlpha(layer->Bitmap().pixel(0, 0)), 0);
    QVERIFY(!editor.Form.Marks->suiColorBoxbackground->isEnabled());
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks.size(), size_t{1});
    // The transparency is stored as HasBackColor false and no colour at all.
    QVERIFY(!row.Marks[0]->HasBackColor);

    // Switched to "Background color" the layer is filled at once.
    TEditor again(row);
    // A second editor on the same row reads HasBackColor back into the radio buttons.
    QVERIFY(again.Form.Marks->rb2->isChecked());
    again.Form.Marks->rb1->setChecked(true);
    TBitmapLayer* filled = again.Form.Items().back()->MarkLayer;
    // With nothing stored, the fill is the default green, not the navy of storedText.
    QCOMPARE(filled->Bitmap().pixelColor(0, 0), QColor(0, 128, 0));
    QVERIFY(again.Form.Items().back()->HasBackColor);
}

void TWaterMarkFormTest::deletingSelectsTheEntryBefore() {
    TlvFilesRecord row;
    row.Marks = {storedText("One", 0, 0, 255, 0, 6), storedText("Two", 0, 40, 255, 0, 6),
                 storedText("Three", 0, 80, 255, 0, 6)};
    TEditor editor(row);
    // The click handler is called by hand after setCurrentRow, so the form selects the layer as a
    // user's click would.
    editor.List()->setCurrentRow(0);
    editor.Form.lsboxClick();
    // The first entry has nothing before it, so the new first entry, "Two", is selected.
    editor.Form.btnDeleteClick();
    QCOMPARE(editor.List()->count(), 2);
    QCOMPARE(editor.List()->currentRow(), 0);
    QCOMPARE(editor.List()->currentItem()->text(), QStringLiteral("Two"));
    QCOMPARE(editor.Form.SelectedLayer(), editor.Form.Items()[0]->MarkLayer);
    QCOMPARE(editor.Form.Preview->ImgView->Layers().size(), size_t{2});

    editor.List()->setCurrentRow(1);
    editor.Form.lsboxClick();
    // Deleting "Three" at row 1 selects the entry before it, "Two".
    editor.Form.btnDeleteClick();
    QCOMPARE(editor.List()->currentItem()->text(), QStringLiteral("Two"));
    editor.Form.btnDeleteClick();
    // With the last entry gone, nothing is selected and the view holds no layers.
    QCOMPARE(editor.List()->count(), 0);
    QCOMPARE(editor.Form.SelectedLayer(), nullptr);
    QVERIFY(editor.Form.Preview->ImgView->Layers().empty());
    editor.Form.btnDeleteClick(); // nothing left: nothing happens
    editor.Form.btnOkClick();
    QVERIFY(row.Marks.empty());
}

void TWaterMarkFormTest::upAndDownKeepListAndDrawingOrder() {
    TlvFilesRecord row;
    row.Marks = {storedText("One", 0, 0, 255, 0, 6), storedText("Two", 0, 40, 255, 0, 6),
                 storedText("Three", 0, 80, 255, 0, 6)};
    TEditor editor(row);
    editor.Form.btnUpClick(); // "Three" is selected
    editor.Form.btnUpClick();
    // The selection follows the moved entry, so each Up moves "Three" again.
    editor.Form.btnUpClick(); // already first
    QCOMPARE(editor.List()->item(0)->text(), QStringLiteral("Three"));
    QCOMPARE(editor.List()->currentRow(), 0);
    // Down moves "Three" to the middle: One, Three, Two.
    editor.Form.btnDownClick();
    std::vector<TBitmapLayer*> layers;
    for (const auto& item : editor.Form.Items())
        layers.push_back(item->MarkLayer);
    // The view's layers are kept in list order, so the drawing order matches what the list shows.
    QCOMPARE(editor.Form.Preview->ImgView->Layers(), layers);
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks[0]->MarkText, std::string("One"));
    QCOMPARE(row.Marks[1]->MarkText, std::string("Three"));
    QCOMPARE(row.Marks[2]->MarkText, std::string("Two"));
}

void TWaterMarkFormTest::addImage() {
    TlvFilesRecord row;
    TEditor editor(row);
    // Replaces the file dialog. An empty name counts as a cancelled choice and adds nothing.
    editor.Form.ChooseImageFile = [] { return QString(); };
    editor.Form.btnAddImageClick();
    QCOMPARE(editor.List()->count(), 0);
    // A file that is not a picture adds nothing and raises exactly one message.
    editor.Form.ChooseImageFile = [] { return pictures + "notes.txt"; };
    editor.Form.btnAddImageClick();
    QCOMPARE(editor.List()->count(), 0);
    QCOMPARE(editor.Messages.size(), size_t{1});
    for (const char* file : {"blue.bmp", "alpha.png", "green.jpg"}) {
        editor.Form.ChooseImageFile = [file] { return pictures + file; };
        editor.Form.btnAddImageClick();
    }
    QCOMPARE(editor.List()->count(), 3);
    const TWmItemRec& jpeg = *editor.Form.Items().back();
    // The last picture's box is 32 x 16, while the first picture's box is stored 20 wide below, so
    // the box size depends on the file chosen.
    QCOMPARE(jpeg.MarkLayer->Location().size(), QSizeF(32, 16));
    QCOMPARE(jpeg.MarkLayer->Tag(), 1);
    QCOMPARE(editor.Form.SelectedLayer(), jpeg.MarkLayer);
    // The opacity bar changes only the selected mark, the JPEG added last.
    editor.Form.Placement->trcTextTran->setValue(60);
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks.size(), size_t{3});
    QCOMPARE(row.Marks[2]->Kind, wkImage);
    QCOMPARE(row.Marks[2]->ImageFile, (pictures + "green.jpg").toStdString());
    QCOMPARE(row.Marks[2]->ImageOpacity, 60);
    QCOMPARE(row.Marks[0]->ImageW, 20);
}

void TWaterMarkFormTest::positionTrackBarsAndNegativePlaces() {
    TlvFilesRecord row;
    row.Marks = {storedText("Mark", 100, 50, 255, 0, 6)};
    TEditor editor(row);
    TBitmapLayer* layer = editor.Form.Items()[0]->MarkLayer;
    QSlider* horizontal = editor.Form.Placement->trcTextHoriz;
    // The maxima come from the 720 x 480 given to the open callback.
    QCOMPARE(horizontal->maximum(), 720);
    QCOMPARE(editor.Form.Placement->trcTextVert->maximum(), 480);
    QCOMPARE(horizontal->value(), 100);
    // The slider sets the left edge; the box keeps its size.
    horizontal->setValue(300);
    QCOMPARE(layer->Location(), QRectF(300, 50, 120, 30));
    QCOMPARE(editor.Form.Placement->edtTextHoriz->text(), QStringLiteral("300"));
    // Placed left of the frame, the track bar no longer moves it until it is back in range.
    layer->SetLocation(QRectF(-40, 50, 120, 30));
    horizontal->setValue(10);
    QCOMPARE(layer->Location().left(), -40.0);
    // Back inside the frame at 5, the slider moves it again.
    layer->SetLocation(QRectF(5, 50, 120, 30));
    horizontal->setValue(20);
    QCOMPARE(layer->Location().left(), 20.0);
    // The vertical track bar moves the top edge alike.
    QSlider* vertical = editor.Form.Placement->trcTextVert;
    QCOMPARE(vertical->value(), 50);
    vertical->setValue(200);
    QCOMPARE(layer->Location(), QRectF(20, 200, 120, 30));
    QCOMPARE(editor.Form.Placement->edtTextVert->text(), QStringLiteral("200"));
    layer->SetLocation(QRectF(20, -15, 120, 30));
    vertical->setValue(30);
    QCOMPARE(layer->Location().top(), -15.0);
    editor.Form.btnOkClick();
    // Ok stores the negative top exactly as the layer holds it.
    QCOMPARE(row.Marks[0]->TextX, 20);
    QCOMPARE(row.Marks[0]->TextY, -15);
}

void TWaterMarkFormTest::draggingAMarkSelectsItAndMovesTheTrackBars() {
    TlvFilesRecord row;
    row.Marks = {storedText("First", 100, 50, 255, 0, 6), storedText("Second", 300, 200, 255, 0, 6)};
    TEditor editor(row);
    TLayerView* view = editor.Form.Preview->ImgView;
    TBitmapLayer* first = editor.Form.Items()[0]->MarkLayer;
    // Converts frame (scene) pixels to viewport pixels, so the points below hold at any zoom of
    // the view.
    auto at = [view](QPointF framePoint) { return view->mapFromScene(framePoint); };
    // Builds the move event by hand so that it carries the held left button.
    auto move = [&](QPointF to) {
        QMouseEvent event(QEvent::MouseMove, at(to), view->viewport()->mapToGlobal(at(to)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &event);
    };
    // (160, 65) lies inside First's box, which spans 100 to 220 across and 50 to 80 down, so
    // pressing there selects it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at({160, 65}));
    QCOMPARE(editor.List()->currentRow(), 0);
    QCOMPARE(editor.Form.SelectedLayer(), first);
    // From the press point the drag moves by (+50, +20), so the box goes from (100, 50) to about
    // (150, 70). The 3-pixel slack allows for rounding in the view's scale.
    move({185, 75});
    move({210, 85});
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at({210, 85}));
    const QRectF moved = first->Location();
    QVERIFY(std::abs(moved.left() - 150) < 3 && std::abs(moved.top() - 70) < 3);
    // The sliders follow the dragged place, rounded to whole pixels.
    QCOMPARE(editor.Form.Placement->trcTextHoriz->value(), static_cast<int>(std::lround(moved.left())));
    QCOMPARE(editor.Form.Placement->trcTextVert->value(), static_cast<int>(std::lround(moved.top())));
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks[0]->TextX, static_cast<int>(std::lround(moved.left())));
    QCOMPARE(row.Marks[1]->TextX, 300);
}

void TWaterMarkFormTest::timeRangeArrows() {
    TlvFilesRecord row;
    row.Marks = {storedText("Mark", 100, 50, 255, 2, 4)};
    TEditor editor(row);
    // Start 2 becomes 3.
    editor.Form.Placement->btnStartUp1->click();
    // With start 3 and end 4, lowering the end would reach the start, so the end stays at 4.
    editor.Form.Placement->btnStartUpEndDown->click(); // the upper thumb stays above the lower one
    QCOMPARE(editor.Form.Items()[0]->StartSec, 3);
    QCOMPARE(editor.Form.Items()[0]->EndSec, 4);
    QCOMPARE(editor.Form.Placement->edtEnd->text(), QStringLiteral("0:00:04"));
    // Start goes back to 2, so the end may now drop to 3.
    editor.Form.Placement->btnStartUpStartDown->click();
    editor.Form.Placement->btnStartUpEndDown->click();
    QCOMPARE(editor.Form.Items()[0]->StartSec, 2);
    QCOMPARE(editor.Form.Items()[0]->EndSec, 3);
    // Ten steps up from 3 stop at 6.
    for (int i = 0; i < 10; ++i)
        editor.Form.Placement->btnStartUpEndUp->click();
    QCOMPARE(editor.Form.Items()[0]->EndSec, 6); // the source's last whole second
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks[0]->StartSec, 2);
    QCOMPARE(row.Marks[0]->EndSec, 6);
}

void TWaterMarkFormTest::okWithoutSourceLeavesTheRow() {
    TlvFilesRecord row;
    row.Marks = {storedText("Kept", 10, 10, 255, 0, 6)};
    row.Brightness = 300;
    // Without the open callback the stored marks are never loaded into the list.
    TEditor editor(row, false);
    QCOMPARE(editor.List()->count(), 0);
    // The editor says why it shows nothing.
    QCOMPARE(editor.OpenMessages.size(), size_t{1});
    QVERIFY(QString::fromStdString(editor.OpenMessages[0])
                .startsWith(QStringLiteral("The title cannot be played: ")));
    // With no source, Ok writes neither marks nor effects: the row keeps "Kept" and Brightness
    // 300.
    editor.Form.btnOkClick();
    QCOMPARE(row.Marks.size(), size_t{1});
    QCOMPARE(row.Marks[0]->MarkText, std::string("Kept"));
    QCOMPARE(row.Brightness, 300);
}

void TWaterMarkFormTest::previewHookShowsOnlyDueLayers() {
    TlvFilesRecord row;
    row.Marks = {storedText("Early", 0, 0, 255, 1, 2),
                 storedPicture(pictures + "red.png", 100, 100, 255, 3, 5)};
    // A left crop of 10 makes the hook draw the crop outline, checked below.
    row.CropLeft = 10;
    TEditor editor(row);
    const auto& items = editor.Form.Items();
    const struct {
        int64_t Pts;
        bool Text, Picture;
    } cases[] = {{500000, false, false}, {1000000, true, false}, {2999999, true, false},
                 {3000000, false, true}, {5999999, false, true}, {6000000, false, false}};
    for (const auto& c : cases) {
        hookAndShow(editor.Form, c.Pts);
        QCOMPARE(items[0]->MarkLayer->isVisible(), c.Text);
        QCOMPARE(items[1]->MarkLayer->isVisible(), c.Picture);
        // The crop's outline is in the picture the view shows.
        const QImage shown = editor.Form.Preview->ImgView->Frame();
        // The outline is green at x = 10, the crop edge, and the frame stays black just inside it
        // at x = 12.
        QCOMPARE(shown.pixelColor(10, 240), QColor(0, 128, 0));
        QCOMPARE(shown.pixelColor(12, 240), QColor(0, 0, 0));
    }
}

// The preview hook on its own thread, as the player's video thread runs it, while marks are added, deleted,
// moved and retimed: afterwards the layers shown are exactly the entries due.
void TWaterMarkFormTest::hookRunsWhileMarksChange() {
    TlvFilesRecord row;
    row.Marks = {storedText("One", 0, 0, 255, 0, 1), storedText("Two", 0, 40, 255, 2, 6)};
    TEditor editor(row);
    std::atomic<bool> stop{false};
    std::atomic<int> hooked{0};
    std::thread video([&] {
        TBitmap frame(64, 48);
        // Steps 250 ms and wraps at 7 s, so due and not-due times keep alternating.
        for (int64_t pts = 0; !stop; pts = (pts + 250000) % 7000000) {
            editor.Form.VUZivozoHook(frame, pts);
            ++hooked;
        }
    });
    // Waits for the first hook call so that every change below overlaps running hook calls.
    while (hooked == 0)
        std::this_thread::yield();
    // Each of the 30 rounds adds one mark. Rounds 0, 3, ..., 27 each delete one (10 in all),
    // leaving 2 + 30 - 10 = 22 entries.
    for (int round = 0; round < 30; ++round) {
        editor.Form.btnAddTextClick();
        // Raises the start by 0 to 3 seconds, so the added marks get different ranges.
        for (int step = 0; step < round % 4; ++step)
            editor.Form.Placement->btnStartUp1->click();
        editor.Form.btnUpClick();
        if (round % 3 == 0) editor.Form.btnDeleteClick();
        if (round % 5 == 0) editor.Form.btnDownClick();
    }
    stop = true;
    // Joined before the checks, so only the main thread's hook calls set visibility from here on.
    video.join();

    const auto& items = editor.Form.Items();
    QCOMPARE(items.size(), size_t{22});
    for (const int64_t pts : {500'000, 1'500'000, 2'500'000, 3'500'000}) {
        hookAndShow(editor.Form, pts);
        int shown = 0;
        for (const auto& item : items) {
            // MarkDue decides for each entry; the view must agree with it exactly.
            QCOMPARE(item->MarkLayer->isVisible(), MarkDue(*item, pts));
            shown += item->MarkLayer->isVisible() ? 1 : 0;
        }
        // The ranges differ, so at each time some marks are due and some are not.
        QVERIFY(shown > 0 && shown < static_cast<int>(items.size()));
    }
}

// The editor's own player on the sample disc: the source's facts, pictures in the view with only the
// marks due shown, the end of the title, and Cancel.
void TWaterMarkFormTest::playsTheTitleWithItsMarks() {
    TlvFilesRecord row;
    row.TitleIndex = 0;
    row.AudioStreamId = 0x80;
    row.Marks = {storedText("Early", 20, 20, 255, 0, 1), storedText("Late", 20, 100, 255, 4, 6)};
    // The disc was imported: the plug-in knows its titles.
    QVERIFY(IsDvdPlugInLoaded() || LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText));
    // The sample disc holds two titles; the row plays the first (index 0).
    QCOMPARE(EnumDvdTitles(QUINTOR_SAMPLE_DVD_DIR), 2);
    TfrmWaterMark form(&row, QUINTOR_SAMPLE_DVD_DIR);
    std::vector<std::string> messages;
    InterfaceServices().ShowMessage = [&](const std::string&, const std::string& text, TMessageKind) {
        messages.push_back(text);
    };
    form.show();
    // An empty list means the title opened without a complaint.
    QVERIFY(messages.empty());
    QVERIFY(std::abs(form.SourceDuration() - 6'000'000) < 300'000);
    QCOMPARE(form.Placement->trcTextHoriz->maximum(), 720);
    // The range bar counts whole seconds of the source.
    QCOMPARE(form.Placement->trcRange->Max(), static_cast<int>(form.SourceDuration() / 1'000'000));
    QCOMPARE(form.Items().size(), size_t{2});
    // Play is disabled because the title starts playing on show.
    QVERIFY(!form.Preview->spdBtnPlay->isEnabled());
    TBitmapLayer* early = form.Items()[0]->MarkLayer;
    TBitmapLayer* late = form.Items()[1]->MarkLayer;

    // Pictures arrive; in the first second only the early mark is shown, near the end only the late one.
    auto until = [&](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            PumpMainThreadCalls();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    };
    QVERIFY(until([&] { return !late->isVisible(); }));
    QVERIFY(early->isVisible());
    QCOMPARE(form.Preview->ImgView->FrameSize(), QSize(720, 480));
    // The 4:3 title is shown 4:3: its pixels 8:9, not square.
    QVERIFY2(std::abs(form.Preview->ImgView->PixelAspect() - 8.0 / 9) < 0.01,
             QByteArray::number(form.Preview->ImgView->PixelAspect()));
    QVERIFY(until([&] { return late->isVisible(); }));
    QVERIFY(!early->isVisible());
    // The end rewinds and pauses.
    QVERIFY(until([&] { return form.Preview->spdBtnPlay->isEnabled(); }));
    QVERIFY(!form.Preview->trcPreview->isEnabled());
    QVERIFY(form.Player().Paused());
    form.btnCancelClick();
    // After Cancel the player is either closed (no file name) or still paused.
    QVERIFY(form.Player().FileName().empty() || form.Player().Paused());
    QCOMPARE(row.Marks[0]->MarkText, std::string("Early"));
    // Resets the hook set above; no TEditor does it here.
    ResetInterfaceServices();
}

void TWaterMarkFormTest::caption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // One blank on either side of the dash, none at the end.
    QTest::newRow("empty") << QString() << QStringLiteral("Water Mark");
    // 55 characters are kept whole.
    QTest::newRow("55") << QString(55, 'a') << QStringLiteral("Water Mark - ") + QString(55, 'a');
    // 64 characters are cut: the first 50, then "...", then the extension.
    QTest::newRow("64 with extension")
        << QString(60, 'b') + ".vob" << QStringLiteral("Water Mark - ") + QString(50, 'b') + "...vob";
}

void TWaterMarkFormTest::caption() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(WaterMarkCaption(name), caption);
}

// The Effect page can be used: its values show at once in the view's frame (also while nothing plays) and
// Ok stores them with the row; Reset makes them neutral again.
void TWaterMarkFormTest::effectPageAdjustsThePreviewAndIsStored() {
    TlvFilesRecord row;
    TEditor editor(row);
    TfrmWaterMark& form = editor.Form;
    TBitmap frame(720, 480);
    // Fills every byte, stride padding included, so each pixel is grey 100.
    std::fill(frame.Bits(), frame.Bits() + size_t(frame.Stride()) * frame.Height(), uint8_t(100));
    form.VUZivozoHook(frame, 500000);
    form.PreviewPicture(QImage(frame.Bits(), 720, 480, frame.Stride(), QImage::Format_BGR888)
                            .convertToFormat(QImage::Format_RGB32),
                        QRect(0, 0, 440, 293));
    // With neutral values the view shows the frame unchanged.
    QCOMPARE(form.Preview->ImgView->Frame().pixelColor(360, 240), QColor(100, 100, 100));

    form.pgcWaterMark->setCurrentWidget(form.Effect);
    QVERIFY(form.Effect->isEnabled());
    QVERIFY(form.Effect->trcBrightness->isEnabled());
    QVERIFY(form.Preview->ImgView->isVisible()); // the frame stays on show
    // The spin box follows the slider, and brightness 512 turns grey 100 into 199 in the frame
    // already on show.
    form.Effect->trcBrightness->setValue(512);
    QCOMPARE(form.Effect->spedtBrightness->value(), 512);
    QCOMPARE(form.Preview->ImgView->Frame().pixelColor(360, 240), QColor(199, 199, 199));
    // The link also runs from spin box to slider.
    form.Effect->spedtExposure->setValue(100);
    QCOMPARE(form.Effect->trcExposure->value(), 100);
    QVERIFY(form.Preview->ImgView->Frame().pixelColor(360, 240).red() > 199);
    // A new picture gets them in the hook.
    form.Effect->trcBrightness->setValue(255);
    form.Effect->trcExposure->setValue(0);
    form.Effect->trcContrast->setValue(-100);
    form.Effect->trcSaturation->setValue(300);
    // A frame given to the hook now carries the values set above; this one comes out grey 170.
    TBitmap next(720, 480);
    form.VUZivozoHook(next, 600000);
    QCOMPARE(
        QColor(next.ScanLine(240)[360 * 3 + 2], next.ScanLine(240)[360 * 3 + 1], next.ScanLine(240)[360 * 3]),
        QColor(170, 170, 170));
    form.btnOkClick();
    QCOMPARE(row.Brightness, 255);
    QCOMPARE(row.Contrast, -100);
    QCOMPARE(row.Saturation, 300);
    QCOMPARE(row.Exposure, 0);

    TEditor again(row);
    // A new editor reads the stored effects from the row.
    QCOMPARE(again.Form.Effect->trcContrast->value(), -100);
    again.Form.Effect->btnReset->click();
    again.Form.btnOkClick();
    QCOMPARE(row.Contrast, 0);
    // Reset gives contrast 0 and saturation 255, the neutral values.
    QCOMPARE(row.Saturation, 255);
}

void TWaterMarkFormTest::helpOpensTheGuide() {
    TGlobalObject global;
    global.SetHelpUrl("/usr/lib/quintor/guide/index.html");
    // The help path is read through this global. It is cleared after the click so later code does
    // not see a pointer to the local object.
    GlobalObject = &global;
    std::vector<std::string> opened;
    TlvFilesRecord row;
    TEditor editor(row);
    // Set after TEditor is built, and reset with the other services by its destructor.
    InterfaceServices().OpenFolderOrAddress = [&](const std::string& target) {
        opened.push_back(target);
        return true;
    };
    QTest::mouseClick(editor.Form.btnHelp, Qt::LeftButton);
    GlobalObject = nullptr;
    QCOMPARE(opened, std::vector<std::string>{"/usr/lib/quintor/guide/index.html"});
}

void TWaterMarkFormTest::fontsAreListedOnceByTheirNames() {
    const QStringList families = TFontBox::Families();
    QVERIFY(!families.isEmpty());
    // A set of the names is as large as the list, so no family appears twice.
    QCOMPARE(QSet<QString>(families.begin(), families.end()).size(), families.size());
    for (const QString& family : families)
        QVERIFY2(!family.contains(QLatin1Char('[')), qPrintable(family));
    // PlainFamily drops a trailing bracketed foundry and leaves other names untouched.
    QCOMPARE(TFontBox::PlainFamily(QStringLiteral("C059 [UKWN]")), QStringLiteral("C059"));
    QCOMPARE(TFontBox::PlainFamily(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    // A mark stored with a foundry's name shows the family.
    TlvFilesRecord row;
    row.Marks = {storedText("Text", 10, 10, 255, 0, 6)};
    // A font stored with a foundry still selects its family in the font box.
    row.Marks[0]->MarkFont.Name = "DejaVu Sans [PfEd]";
    TEditor editor(row);
    QCOMPARE(editor.Form.Marks->suiFontCmb->Family(), QStringLiteral("DejaVu Sans"));
}

// The seek bar of the editor's own player on the sample disc: a click on its track seeks there, and so do
// its keys.
void TWaterMarkFormTest::seekBarSeeksOnClickAndKeys() {
    TlvFilesRecord row;
    row.TitleIndex = 0;
    QVERIFY(IsDvdPlugInLoaded() || LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText));
    QCOMPARE(EnumDvdTitles(QUINTOR_SAMPLE_DVD_DIR), 2);
    TfrmWaterMark form(&row, QUINTOR_SAMPLE_DVD_DIR);
    form.show();
    TVUZivozo& player = form.Player();
    auto until = [&](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            PumpMainThreadCalls();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    };
    // Waits for the first picture so the player is really running before any seek.
    QVERIFY(until([&] { return form.Preview->imgPreview->PicturesDrawn() > 0; }));
    // Paused, the position changes only through the seeks below.
    form.spdBtnPauseClick();
    TTrackBar* bar = form.Preview->trcPreview;
    // Three quarters of a bar over about 6 s is about 4.5 s, well past 3.5 s.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QVERIFY2(until([&] { return player.CurrentPosition() > 3500000; }),
             QByteArray::number(qlonglong(player.CurrentPosition())));
    // A plain click leaves no drag in progress, so position reports move the bar again.
    QVERIFY(!form.SeekDragging);
    bar->setFocus();
    // Home sets the bar to 0, and the player seeks back to within the first second.
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QVERIFY2(until([&] { return player.CurrentPosition() < 1000000; }),
             QByteArray::number(qlonglong(player.CurrentPosition())));
    form.btnCancelClick();
}

// Provides main(), with the application object the widgets need.
QTEST_MAIN(TWaterMarkFormTest)
#include "WaterMarkFormTest.moc"
