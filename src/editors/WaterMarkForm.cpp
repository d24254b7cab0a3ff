/*
 * Lets the user place text and picture marks over a row's title, with brightness, contrast,
 * saturation and exposure adjustments, while the title plays in the preview. The constructor
 * builds the panels and the player host and wires them up; the first show loads the row's
 * adjustments and opens its source, and VUZivozoFileOpen then sizes the controls and turns the
 * row's stored marks into list entries with layers in the view. items_ and the list rows share one
 * index, and entrySeconds_ mirrors each entry's start and end for the player hook. The hook and
 * the UI share entrySeconds_, due_ and items_ under MarksBusy, and the last raw frame under
 * frameLock_. Ok copies the entries back into the row, and closeDuties tears everything down once.
 */
#include "WaterMarkForm.h"

#include "BitmapLayer.h"
#include "ColorBox.h"
#include "FontBox.h"
#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "LayerView.h"
#include "MarkImages.h"
#include "MarksListDelegate.h"
#include "PlayerHost.h"
#include "RowSource.h"
#include "SourceNameText.h"
#include "TrackBar.h"
#include "Tracker2.h"
#include "VideoPanel.h"
#include "WaterMarkRender.h"
#include "WmPanels.h"
#include "WidgetPlacing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Turns the duration into whole seconds, the unit of the range track bar and of each entry's
// StartSec and EndSec.
constexpr int64_t microsecondsPerSecond = 1000000;
constexpr int firstFontSize = 7;
constexpr int lastFontSize = 70;
// The size list holds 7 to 70, so item 19 is 7 + 19 = 26.
constexpr int presetFontSizeItem = 19;  // "26"
// Indices into the colour boxes' item lists, set by presetTextControls.
constexpr int presetTextColorItem = 12; // blue
constexpr int presetBackColorItem = 2;  // green
// Preset of the transparency slider, which becomes the master alpha of new layers.
constexpr int presetTransparency = 125;
// Length limits handed to SourceCaption; WaterMarkCaption passes one less than this, 55, together
// with 50.
constexpr int wholeCaptionLength = 56;
constexpr int shortCaptionLength = 50;
const QString newTextCaption = QStringLiteral("Add Text");
// Written as blue, green, red bytes, so each outline pixel gets 0, 128, 0 in RGB.
const QColor cropOutline(0, 128, 0);

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// The outline of the crop, 2 pixels wide, inside the frame.
void drawCropOutline(TBitmap& frame, const TlvFilesRecord& row) {
    // Each edge is clamped into the frame, and right and bottom are never below left and top. A
    // crop wider than the frame therefore leaves an empty box and paints nothing.
    const int left = std::clamp(row.CropLeft, 0, frame.Width());
    const int top = std::clamp(row.CropTop, 0, frame.Height());
    // For a 720-wide frame with CropLeft 10 and CropRight 20, left is 10 and right is 700, so the
    // side bands fall on columns 10, 11 and 698, 699.
    const int right = std::clamp(frame.Width() - row.CropRight, left, frame.Width());
    const int bottom = std::clamp(frame.Height() - row.CropBottom, top, frame.Height());
    auto paint = [&](int x, int y) {
        // Skips points outside the crop box. For a box one pixel tall, bottom - 1 - band with band
        // 1 falls above top and is not painted.
        if (x < left || x >= right || y < top || y >= bottom) return;
        // Each pixel takes three bytes per scan line, stored blue first.
        uint8_t* pixel = frame.ScanLine(y) + x * 3;
        pixel[0] = static_cast<uint8_t>(cropOutline.blue());
        pixel[1] = static_cast<uint8_t>(cropOutline.green());
        pixel[2] = static_cast<uint8_t>(cropOutline.red());
    };
    for (int band = 0; band < 2; ++band) {
        for (int x = left; x < right; ++x) {
            paint(x, top + band);
            paint(x, bottom - 1 - band);
        }
        for (int y = top; y < bottom; ++y) {
            paint(left + band, y);
            paint(right - 1 - band, y);
        }
    }
}

// Zero-padded hours:minutes:seconds.milliseconds. For 3723456789 µs: 3723 s gives 01:02:03, and
// 456789 µs gives .456.
QString formatMicroseconds(int64_t t) {
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(t / 1000000 / 60 / 60),
                             static_cast<long long>((t / 1000000 / 60) % 60),
                             static_cast<long long>((t / 1000000) % 60),
                             static_cast<long long>((t % 1000000) * 1000 / 1000000));
}

QString secondsText(int32_t seconds) {
    return QString::fromStdString(FormatSeconds(seconds));
}

} // namespace

// Window caption with the row's source name, built under the two length limits above.
QString WaterMarkCaption(const QString& sourceName) {
    return SourceCaption(QStringLiteral("Water Mark"), sourceName, wholeCaptionLength - 1,
                         shortCaptionLength);
}

// The order matters: the controls must exist before the host, which takes the preview panel, and
// the host must exist before connectPlayer sets its callbacks.
TfrmWaterMark::TfrmWaterMark(TlvFilesRecord* row, std::string driveRoot, QWidget* parent)
    : QDialog(parent), row_(row), driveRoot_(std::move(driveRoot)) {
    setObjectName(QStringLiteral("frmWaterMark"));
    setWindowTitle(QStringLiteral("Water Mark"));
    setFixedSize(ClientWidth, ClientHeight);
    // btnAddImageClick calls this to get a file; an empty result cancels the add.
    ChooseImageFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Picture files (*.bmp *.png *.jpg *.jpeg);;"
                                                           "Bitmap files (*.bmp)"));
    };
    createControls();
    host_ = std::make_unique<TPlayerHost>(Preview->imgPreview);
    connectControls();
    connectPlayer();
}

// closeDuties returns at once if done() already ran it.
TfrmWaterMark::~TfrmWaterMark() {
    closeDuties();
}

TVUZivozo& TfrmWaterMark::Player() {
    return host_->Player();
}

// Fixed placement of the panels, tab pages and buttons inside the fixed-size dialog.
void TfrmWaterMark::createControls() {
    Preview = place(new TWmPreviewPanel(this), "grpPreview", {8, 4, 452, 412});
    Placement = place(new TWmPlacementPanel(this), "grpPlacement", {8, 418, 452, 172});
    pgcWaterMark = place(new QTabWidget(this), "pgcWaterMark", {468, 4, 304, 548});
    Marks = new TWmMarksPage(pgcWaterMark);
    Marks->setObjectName(QStringLiteral("tabWatermark"));
    Effect = new TWmEffectPage(pgcWaterMark);
    Effect->setObjectName(QStringLiteral("tabEffect"));
    pgcWaterMark->addTab(Marks, QStringLiteral("Watermark"));
    pgcWaterMark->addTab(Effect, QStringLiteral("Effect"));
    btnHelp = place(new QPushButton(QStringLiteral("&Help"), this), "btnHelp", {468, 560, 96, 28});
    btnOk = place(new QPushButton(QStringLiteral("&Ok"), this), "btnOk", {572, 560, 96, 28});
    btnCancel = place(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel", {676, 560, 96, 28});

    // Fills 64 sizes, 7 through 70; presetFontSizeItem and loadTextControls rely on this order.
    for (int size = firstFontSize; size <= lastFontSize; ++size)
        Marks->suiFontSizeCmb->addItem(QString::number(size));
    // Enter never presses a button of the editor: it ends the typing of a mark's text.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    // Lets eventFilter see the in-place editor's keys.
    Marks->edt1->installEventFilter(this);
}

// Return, Enter and Escape are consumed and close the in-place editor, with focus back on the
// list. The typed text is not undone: edt1Change has already stored each change.
bool TfrmWaterMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Marks->edt1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            Marks->edt1->hide();
            Marks->lsbox->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Links the view, the marks page, the placement panel and the effect page to the handlers below.
void TfrmWaterMark::connectControls() {
    TLayerView* view = Preview->ImgView;
    // A click on a layer selects the matching list entry and loads its controls; a layer that no
    // entry owns gives -1 and only becomes the view's selection.
    view->OnLayerMouseDown = [this](TBitmapLayer* layer) {
        selectLayer(layer);
        const int index = indexOfLayer(layer);
        if (index >= 0) {
            selectEntry(index);
            lsboxClick();
        }
    };
    // Moving or dragging a layer copies its new top-left into the position sliders.
    view->OnLayerChanged = [this](TBitmapLayer*) { layerChangedByMouse(); };
    view->OnMouseMoveOver = [this] { layerChangedByMouse(); };

    TWmMarksPage* m = Marks;
    connect(m->lsbox, &QListWidget::itemClicked, this, [this] { lsboxClick(); });
    connect(m->lsbox, &QListWidget::itemDoubleClicked, this, [this] { showInPlaceEditor(); });
    connect(m->edt1, &QLineEdit::textEdited, this, [this] { edt1Change(); });
    connect(m->edt1, &QLineEdit::editingFinished, m->edt1, &QWidget::hide);
    connect(m->btnAddText, &QPushButton::clicked, this, [this] { btnAddTextClick(); });
    connect(m->btnAddImage, &QPushButton::clicked, this, [this] { btnAddImageClick(); });
    connect(m->btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(m->btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
    connect(m->btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });

    // Each style control goes through changeText, which ignores it while controls are being loaded
    // or when no text entry is selected.
    connect(m->suiFontCmb, &QComboBox::currentIndexChanged, this, [this] {
        changeText(
            [this](TWmItemRec& item) { item.MarkFont.Name = Marks->suiFontCmb->Family().toStdString(); });
    });
    // After the text is redrawn at its new size, the horizontal slider's value is applied to the
    // layer again.
    connect(m->suiFontSizeCmb, &QComboBox::currentIndexChanged, this, [this] {
        changeText(
            [this](TWmItemRec& item) { item.MarkFont.Size = Marks->suiFontSizeCmb->currentText().toInt(); });
        trcTextHorizChange();
    });
    m->suiColorBoxcmb->OnChange = [this](TColorBox* box) {
        changeText([box](TWmItemRec& item) { item.MarkFont.Color = WmColorOf(box->Color()); });
    };
    m->suiColorBoxbackground->OnChange = [this](TColorBox* box) {
        changeText([box](TWmItemRec& item) { item.BackColor = WmColorOf(box->Color()); });
    };
    // rb1 means the text has a background, so it also enables the background colour box.
    connect(m->rb1, &QRadioButton::toggled, this, [this](bool checked) {
        Marks->suiColorBoxbackground->setEnabled(checked);
        changeText([checked](TWmItemRec& item) { item.HasBackColor = checked; });
    });
    // A table of check box and pointer to TWmFont flag. Each box writes its own flag into the
    // item, and rebuildTextLayer then redraws with the item's style, because controlsFont is
    // passed the item.
    const std::pair<QCheckBox*, bool TWmFont::*> styles[] = {{m->suiChkBold, &TWmFont::Bold},
                                                             {m->suiChkItalic, &TWmFont::Italic},
                                                             {m->suiChkUnderline, &TWmFont::Underline},
                                                             {m->suiChkStrikeOut, &TWmFont::StrikeOut}};
    for (const auto& [box, bit] : styles)
        connect(box, &QCheckBox::toggled, this, [this, bit = bit](bool checked) {
            changeText([bit, checked](TWmItemRec& item) { item.MarkFont.*bit = checked; });
        });

    TWmPlacementPanel* p = Placement;
    connect(p->trcTextHoriz, &QSlider::valueChanged, this, [this] { trcTextHorizChange(); });
    connect(p->trcTextVert, &QSlider::valueChanged, this, [this] { trcTextVertChange(); });
    connect(p->trcTextTran, &QSlider::valueChanged, this, [this] { trcTextTranChange(); });
    p->trcRange->OnChange = [this](TTrackBar2*) { trcRangeChange(); };
    // The bool picks the upper (true) or lower position of the range bar, and the int is the step
    // in whole seconds.
    const std::pair<QToolButton*, std::pair<bool, int>> arrows[] = {{p->btnStartUp1, {false, 1}},
                                                                    {p->btnStartUpStartDown, {false, -1}},
                                                                    {p->btnStartUpEndUp, {true, 1}},
                                                                    {p->btnStartUpEndDown, {true, -1}}};
    for (const auto& [button, step] : arrows)
        connect(button, &QToolButton::clicked, this, [this, step = step] {
            TTrackBar2* range = Placement->trcRange;
            if (step.first)
                range->SetPositionU(range->PositionU() + step.second);
            else
                range->SetPositionL(range->PositionL() + step.second);
        });

    TWmEffectPage* e = Effect;
    // Slider and spin box follow each other both ways. The loop ends because neither emits
    // valueChanged when the value is unchanged.
    const std::pair<QSlider*, QSpinBox*> adjustments[] = {{e->trcBrightness, e->spedtBrightness},
                                                          {e->trcContrast, e->spedtContrast},
                                                          {e->trcSaturation, e->spedtSaturation},
                                                          {e->trcExposure, e->spedtExposure},
                                                          {e->trcAutoadjust, e->spedtAutoadjust}};
    for (const auto& [track, spin] : adjustments) {
        connect(track, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, track, &QSlider::setValue);
        // Only the slider reports to adjustmentsChanged; a spin box change gets there through its
        // slider.
        connect(track, &QSlider::valueChanged, this, [this] { adjustmentsChanged(); });
    }
    connect(e->btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    // Both pages show the view: the frame with the adjustments under the marks, as they are converted.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
}

// The hook callback gets each decoded bitmap before it is shown; a null bitmap is skipped.
void TfrmWaterMark::connectPlayer() {
    host_->OnFileOpen = [this](int64_t duration, int width, int height) {
        VUZivozoFileOpen(duration, width, height);
    };
    host_->OnPosition = [this](int64_t pts) { VUZivozoPosition(pts); };
    host_->OnState = [this](TPlayState state) { VUZivozoState(state); };
    host_->Player().OnHook = [this](TCustomPlayer*, TBitmap* bitmap, int64_t pts) {
        if (bitmap) VUZivozoHook(*bitmap, pts);
    };
    Preview->imgPreview->OnPicture = [this](const QImage& picture, const QRect& shown) {
        PreviewPicture(picture, shown);
    };
    connect(Preview->spdBtnPlay, &QToolButton::clicked, this, [this] { spdBtnPlayClick(); });
    connect(Preview->spdBtnPause, &QToolButton::clicked, this, [this] { spdBtnPauseClick(); });
    QSlider* seek = Preview->trcPreview;
    // While dragging, VUZivozoPosition leaves the bar alone and no seek happens until release.
    connect(seek, &QSlider::sliderPressed, this, [this] { SeekDragging = true; });
    connect(seek, &QSlider::sliderReleased, this, [this] { seekBarReleased(); });
    // A click on the track and the keys move the bar without a drag: they seek at once.
    connect(seek, &QSlider::valueChanged, this, [this] {
        // Position updates set the value under a QSignalBlocker, so they never reach this handler
        // and cause a seek.
        if (!SeekDragging && !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) seekBarReleased();
    });
}

// Without a row nothing opens. On failure the reason is shown and the buttons keep their state; on
// success they are set as for playback.
void TfrmWaterMark::openSource() {
    if (!row_) return;
    std::string error;
    if (!OpenRowSource(*host_, *row_, driveRoot_, error)) {
        ShowMessage("Warning", "The title cannot be played: " + error);
        return;
    }
    Preview->spdBtnPlay->setEnabled(false);
    Preview->spdBtnPause->setEnabled(true);
}

// Keeps hook_ and the player's hook in step; VUZivozoHook also checks hook_.
void TfrmWaterMark::setHook(bool on) {
    hook_ = on;
    host_->Player().SetHook(on);
}

void TfrmWaterMark::spdBtnPlayClick() {
    // Held while the transport changes, so the hook is not reading entries or due flags at that
    // moment.
    const std::lock_guard busy(MarksBusy);
    host_->Play();
    Preview->spdBtnPlay->setEnabled(false);
    Preview->spdBtnPause->setEnabled(true);
    // The seek bar is usable only when a positive duration is known.
    Preview->trcPreview->setEnabled(sourceDuration_ > 0);
}

void TfrmWaterMark::spdBtnPauseClick() {
    const std::lock_guard busy(MarksBusy);
    host_->Pause();
    Preview->spdBtnPause->setEnabled(false);
    Preview->spdBtnPlay->setEnabled(true);
}

// The host maps the value against the maximum, which VUZivozoFileOpen sets to the bar's width, one
// step per pixel.
void TfrmWaterMark::seekBarReleased() {
    QSlider* seek = Preview->trcPreview;
    host_->SeekToBar(seek->value(), seek->maximum());
    SeekDragging = false;
}

void TfrmWaterMark::btnHelpClick() {
    if (GlobalObject) OpenOrTell(GlobalObject->HelpUrl());
}

// The time label always follows. The bar does not move during a drag or while the duration is
// unknown, which also avoids a division by zero.
void TfrmWaterMark::VUZivozoPosition(int64_t pts) {
    Preview->lblPTS->setText(QStringLiteral("Time:    ") + formatMicroseconds(pts));
    QSlider* seek = Preview->trcPreview;
    if (SeekDragging || sourceDuration_ <= 0) return;
    const QSignalBlocker quiet(seek);
    // Done in 64 bits so that maximum × pts cannot overflow. For maximum 400, a duration of
    // 10,000,000 µs and pts 2,500,000, the value is 100. A pts past the end clamps to 400.
    seek->setValue(static_cast<int>(int64_t{seek->maximum()} * std::clamp<int64_t>(pts, 0, sourceDuration_) /
                                    sourceDuration_));
}

// Only the end of the title is handled. The seek bar stays off until spdBtnPlayClick turns it on
// again.
void TfrmWaterMark::VUZivozoState(TPlayState state) {
    if (state != psEnd) return;
    // The host has rewound the title and paused it.
    QSlider* seek = Preview->trcPreview;
    {
        const QSignalBlocker quiet(seek);
        seek->setValue(0);
    }
    Preview->spdBtnPlay->setEnabled(true);
    Preview->spdBtnPause->setEnabled(false);
    seek->setEnabled(false);
}

// Setup runs only on the first show; later shows keep the entries and the open source.
void TfrmWaterMark::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    Preview->ImgView->ClearLayers();
    // Placeholder ranges until VUZivozoFileOpen sets them to the frame size.
    Placement->trcTextHoriz->setRange(0, 100);
    Placement->trcTextVert->setRange(0, 100);
    Placement->edtTextHoriz->setText(QString::number(Placement->trcTextHoriz->value()));
    Placement->edtTextVert->setText(QString::number(Placement->trcTextVert->value()));
    if (row_) {
        TWmEffectPage* e = Effect;
        e->trcBrightness->setValue(row_->Brightness);
        e->trcContrast->setValue(row_->Contrast);
        e->trcSaturation->setValue(row_->Saturation);
        e->trcExposure->setValue(row_->Exposure);
        e->chkProcessText->setChecked(row_->ProcessText);
        e->chkProcessImage->setChecked(row_->ProcessImage);
        // Called directly because setValue emits nothing when a slider already holds the row's
        // value.
        adjustmentsChanged();
    }
    presetTextControls();
    setCaption();
    openSource();
}

// loadingControls_ stops changeText and trcRangeChange from writing these presets into a selected
// entry.
void TfrmWaterMark::presetTextControls() {
    loadingControls_ = true;
    TWmMarksPage* m = Marks;
    m->suiFontCmb->setCurrentIndex(0);
    m->suiFontSizeCmb->setCurrentIndex(presetFontSizeItem);
    m->suiColorBoxcmb->setCurrentIndex(presetTextColorItem);
    m->suiColorBoxbackground->setCurrentIndex(presetBackColorItem);
    Placement->trcTextTran->setValue(presetTransparency);
    m->rb1->setChecked(true);
    loadingControls_ = false;
}

void TfrmWaterMark::setCaption() {
    setWindowTitle(row_ ? WaterMarkCaption(QString::fromStdString(row_->SourceName))
                        : QStringLiteral("Water Mark"));
}

// The hook is off while the ranges, entries and layers are rebuilt, and on again at the end.
void TfrmWaterMark::VUZivozoFileOpen(int64_t duration, int frameWidth, int frameHeight) {
    setHook(false);
    sourceDuration_ = std::max<int64_t>(duration, 0);
    sourceOpened_ = true;
    Preview->lblLength->setText(QStringLiteral("Duration:    ") + formatMicroseconds(sourceDuration_));
    Preview->lblPTS->setText(QStringLiteral("0.0"));
    TTrackBar2* range = Placement->trcRange;
    range->SetMin(0);
    // Whole seconds, truncated: 95.7 s of title gives a range of 0 to 95, and both thumbs start at
    // the ends.
    range->SetMax(static_cast<int32_t>(sourceDuration_ / microsecondsPerSecond));
    range->SetPositionL(0);
    range->SetPositionU(range->Max());
    // Updates the start and end texts, and writes the full range into an entry if one is selected.
    trcRangeChange();
    QSlider* seek = Preview->trcPreview;
    {
        const QSignalBlocker quiet(seek);
        seek->setRange(0, seek->width());
        seek->setValue(0);
    }
    seek->setEnabled(sourceDuration_ > 0);
    // Position sliders span the frame in pixels, so their values are layer coordinates.
    Placement->trcTextHoriz->setRange(0, std::max(frameWidth, 0));
    Placement->trcTextVert->setRange(0, std::max(frameHeight, 0));
    if (frameWidth > 0 && frameHeight > 0) {
        // A black frame of the title's size gives the layers their area before the first picture
        // arrives.
        QImage black(frameWidth, frameHeight, QImage::Format_RGB888);
        black.fill(Qt::black);
        Preview->ImgView->SetFrame(black);
    }
    rebuildEntries();
    // The last entry is selected, but its controls are loaded only when the view is visible.
    if (!items_.empty()) {
        selectEntry(static_cast<int>(items_.size()) - 1);
        if (Preview->ImgView->isVisible()) lsboxClick();
    }
    setHook(true);
}

// Adds one entry and one view layer for each stored mark, in stored order, then publishes the
// entries' seconds.
void TfrmWaterMark::rebuildEntries() {
    if (!row_) return;
    for (const auto& mark : row_->Marks) {
        if (!mark) continue;
        auto item = std::make_unique<TWmItemRec>();
        // Copies the stored record into the base part of the new item; the layer is filled in
        // below.
        static_cast<TWmRec&>(*item) = *mark;
        QString caption;
        QImage image;
        QRectF location;
        int alpha = 0;
        if (mark->Kind == wkText) {
            // A blanked text draws nothing and is not kept.
            if (QString::fromStdString(mark->MarkText).trimmed().isEmpty()) continue;
            caption = QString::fromStdString(mark->MarkText);
            // Rendered at the stored size, at least 1×1, with a background only if the mark has
            // one.
            image = textImage(mark->MarkText, mark->MarkFont,
                              mark->HasBackColor ? std::optional(QColorOf(mark->BackColor)) : std::nullopt,
                              QSize(std::max(mark->TextW, 1), std::max(mark->TextH, 1)));
            location = QRectF(mark->TextX, mark->TextY, mark->TextW, mark->TextH);
            alpha = mark->TextOpacity;
        } else {
            if (mark->ImageFile.empty()) continue;
            caption = QString::fromStdString(mark->ImageFile);
            QString errorText;
            image = PictureLayerImage(caption, errorText);
            if (image.isNull()) {
                // Kept as it is stored, shown as a grey box, so that Ok does not lose it.
                ShowMessage("Warning", errorText.toStdString());
                image = QImage(std::max(mark->ImageW, 1), std::max(mark->ImageH, 1), QImage::Format_RGB32);
                image.fill(Qt::gray);
            }
            // A stored width or height of zero or less falls back to the picture's own size.
            location = QRectF(mark->ImageX, mark->ImageY, mark->ImageW > 0 ? mark->ImageW : image.width(),
                              mark->ImageH > 0 ? mark->ImageH : image.height());
            alpha = mark->ImageOpacity;
        }
        // The layer's alpha is the mark's stored opacity.
        item->MarkLayer = Preview->ImgView->AddLayer(image, location, alpha, mark->Kind == wkText ? 0 : 1);
        addEntry(std::move(item), caption);
    }
    publishEntries();
}

// The list row is appended right after the item, so list index and items_ index stay equal.
// KindRole tells the list's delegate whether the entry is text or a picture.
void TfrmWaterMark::addEntry(std::unique_ptr<TWmItemRec> item, const QString& caption) {
    auto* listItem = new QListWidgetItem(caption);
    listItem->setData(TMarksListDelegate::KindRole, static_cast<int>(item->Kind));
    {
        const std::lock_guard busy(MarksBusy);
        items_.push_back(std::move(item));
    }
    Marks->lsbox->addItem(listItem);
}

TBitmapLayer* TfrmWaterMark::SelectedLayer() const {
    return Preview->ImgView->SelectedLayer();
}

// Selecting a layer also moves the transparency slider to its alpha; selecting the current layer
// again does nothing.
void TfrmWaterMark::selectLayer(TBitmapLayer* layer) {
    if (layer == SelectedLayer()) return;
    Preview->ImgView->SelectLayer(layer);
    if (layer) Placement->trcTextTran->setValue(layer->MasterAlpha());
}

void TfrmWaterMark::selectEntry(int index) {
    Marks->lsbox->setCurrentRow(index);
}

// The list's current row indexes items_. Null when nothing is selected or the row is out of range.
TWmItemRec* TfrmWaterMark::selectedItem() const {
    const int index = Marks->lsbox->currentRow();
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].get() : nullptr;
}

// Linear search; -1 when no entry owns the layer.
int TfrmWaterMark::indexOfLayer(const TBitmapLayer* layer) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->MarkLayer == layer) return static_cast<int>(i);
    return -1;
}

// Loads the placement, transparency, range and text controls from the selected entry and makes its
// layer the view's selection.
void TfrmWaterMark::lsboxClick() {
    TWmItemRec* item = selectedItem();
    if (!item || !item->MarkLayer) return;
    selectLayer(item->MarkLayer);
    const QRectF location = item->MarkLayer->Location();
    TWmPlacementPanel* p = Placement;
    // These setValue calls run positionChanged and trcTextTranChange, which apply the layer's own
    // values back to it.
    p->trcTextHoriz->setValue(rounded(location.left()));
    p->trcTextVert->setValue(rounded(location.top()));
    p->trcTextTran->setValue(item->MarkLayer->MasterAlpha());
    // The entry's seconds reach the track bar whole: its changes on the way are not stored.
    const int32_t start = item->StartSec, end = item->EndSec;
    loadingControls_ = true;
    // With loadingControls_ set, the moves on the way are not written to the entry. The final
    // trcRangeChange writes the entry's own seconds back and updates the texts.
    p->trcRange->SetPositionU(p->trcRange->Max());
    p->trcRange->SetPositionL(start);
    p->trcRange->SetPositionU(end);
    loadingControls_ = false;
    trcRangeChange();
    for (QWidget* control : std::initializer_list<QWidget*>{p->trcTextHoriz, p->trcTextVert})
        control->setEnabled(true);
    if (item->Kind == wkText) {
        loadTextControls(*item);
        setTextControlsEnabled(true);
    } else {
        setTextControlsEnabled(false);
    }
}

// The background colour box is enabled only for text with rb1 checked.
void TfrmWaterMark::setTextControlsEnabled(bool enabled) {
    TWmMarksPage* m = Marks;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m->suiFontCmb, m->suiFontSizeCmb, m->suiColorBoxcmb, m->suiChkBold, m->suiChkItalic,
             m->suiChkUnderline, m->suiChkStrikeOut, m->rb1, m->rb2})
        control->setEnabled(enabled);
    m->suiColorBoxbackground->setEnabled(enabled && m->rb1->isChecked());
}

// A size that is not in the list, outside 7 to 70, leaves the size box as it was.
void TfrmWaterMark::loadTextControls(const TWmItemRec& item) {
    // The entry holds these values already: loading them changes nothing else.
    loadingControls_ = true;
    TWmMarksPage* m = Marks;
    const TWmFont& font = item.MarkFont;
    m->suiFontCmb->SetFamily(QString::fromStdString(font.Name));
    const int sizeItem = m->suiFontSizeCmb->findText(QString::number(font.Size));
    if (sizeItem >= 0) m->suiFontSizeCmb->setCurrentIndex(sizeItem);
    m->suiColorBoxcmb->SetColor(QColorOf(font.Color));
    m->suiColorBoxbackground->SetColor(QColorOf(item.BackColor));
    m->suiChkBold->setChecked(font.Bold);
    m->suiChkItalic->setChecked(font.Italic);
    m->suiChkUnderline->setChecked(font.Underline);
    m->suiChkStrikeOut->setChecked(font.StrikeOut);
    (item.HasBackColor ? m->rb1 : m->rb2)->setChecked(true);
    loadingControls_ = false;
}

// Name, size and colour always come from the controls; the style flags come from styleFrom when it
// is given, else from the check boxes.
TWmFont TfrmWaterMark::controlsFont(const TWmItemRec* styleFrom) const {
    const TWmMarksPage* m = Marks;
    TWmFont font;
    font.Name = m->suiFontCmb->Family().toStdString();
    font.Size = m->suiFontSizeCmb->currentText().toInt();
    font.Color = WmColorOf(m->suiColorBoxcmb->Color());
    if (styleFrom) {
        font.Bold = styleFrom->MarkFont.Bold;
        font.Italic = styleFrom->MarkFont.Italic;
        font.Underline = styleFrom->MarkFont.Underline;
        font.StrikeOut = styleFrom->MarkFont.StrikeOut;
    } else {
        font.Bold = m->suiChkBold->isChecked();
        font.Italic = m->suiChkItalic->isChecked();
        font.Underline = m->suiChkUnderline->isChecked();
        font.StrikeOut = m->suiChkStrikeOut->isChecked();
    }
    return font;
}

// If rendering throws, the message is shown and a 1×1 empty mask takes its place, so the layer
// still gets a picture.
QImage TfrmWaterMark::textImage(const std::string& text, const TWmFont& font,
                                std::optional<QColor> background, QSize box) {
    TTextMask mask;
    try {
        mask = text_.Render(text, font);
    } catch (const std::exception& error) {
        ShowMessage("Warning", error.what());
    }
    if (mask.Width == 0) {
        mask.Width = mask.Height = 1;
        mask.Coverage.assign(1, 0);
    }
    return TextLayerImage(mask, QColorOf(font.Color), background, box);
}

std::optional<QColor> TfrmWaterMark::controlsBackground(bool hasBackground) const {
    return hasBackground ? std::optional(Marks->suiColorBoxbackground->Color()) : std::nullopt;
}

// A new text entry reads "Add Text" in the current font and colours. It is centred in the frame,
// takes the transparency slider's opacity and spans the whole title. It is then selected, its
// controls are loaded and the in-place editor opens on it.
void TfrmWaterMark::btnAddTextClick() {
    Marks->edt1->hide();
    setHook(false);
    auto item = std::make_unique<TWmItemRec>();
    item->MarkText = newTextCaption.toStdString();
    item->MarkFont = controlsFont(nullptr);
    item->HasBackColor = Marks->rb1->isChecked();
    item->BackColor = WmColorOf(Marks->suiColorBoxbackground->Color());
    const QImage image = textImage(item->MarkText, item->MarkFont, controlsBackground(item->HasBackColor));
    const QPointF centre = Preview->ImgView->CentreInBitmap();
    // Centred: for a 200×40 text and a centre at (360, 288), the top-left is (260, 268).
    const QRectF location(centre.x() - image.width() / 2.0, centre.y() - image.height() / 2.0, image.width(),
                          image.height());
    item->MarkLayer = Preview->ImgView->AddLayer(image, location, Placement->trcTextTran->value(), 0);
    item->TextX = rounded(location.left());
    item->TextY = rounded(location.top());
    item->TextW = image.width();
    item->TextH = image.height();
    item->TextOpacity = Placement->trcTextTran->value();
    item->Kind = wkText;
    item->StartSec = 0;
    item->EndSec = static_cast<int32_t>(sourceDuration_ / microsecondsPerSecond);
    TBitmapLayer* layer = item->MarkLayer;
    addEntry(std::move(item), newTextCaption);
    selectEntry(static_cast<int>(items_.size()) - 1);
    selectLayer(layer);
    publishEntries();
    // The hook comes back only after the entry and its seconds are published.
    setHook(true);
    lsboxClick();
    showInPlaceEditor();
}

// The hook is off while the file is chosen and loaded, and it is turned back on along every path
// out.
void TfrmWaterMark::btnAddImageClick() {
    Marks->edt1->hide();
    setHook(false);
    const QString file = ChooseImageFile ? ChooseImageFile() : QString();
    if (file.isEmpty()) {
        setHook(true);
        return;
    }
    QString errorText;
    const QImage image = PictureLayerImage(file, errorText);
    // A picture that cannot be loaded is reported and adds nothing.
    if (image.isNull()) {
        ShowMessage("Warning", errorText.toStdString());
        setHook(true);
        return;
    }
    auto item = std::make_unique<TWmItemRec>();
    const QPointF centre = Preview->ImgView->CentreInBitmap();
    const QRectF location(centre.x() - image.width() / 2.0, centre.y() - image.height() / 2.0, image.width(),
                          image.height());
    item->MarkLayer = Preview->ImgView->AddLayer(image, location, Placement->trcTextTran->value(), 1);
    item->ImageFile = file.toStdString();
    item->ImageX = rounded(location.left());
    item->ImageY = rounded(location.top());
    item->ImageW = image.width();
    item->ImageH = image.height();
    item->ImageOpacity = Placement->trcTextTran->value();
    item->Kind = wkImage;
    item->StartSec = 0;
    item->EndSec = static_cast<int32_t>(sourceDuration_ / microsecondsPerSecond);
    TBitmapLayer* layer = item->MarkLayer;
    addEntry(std::move(item), file);
    selectEntry(static_cast<int>(items_.size()) - 1);
    selectLayer(layer);
    publishEntries();
    setHook(true);
    lsboxClick();
}

// Writes one control's change into the selected text entry and redraws its layer. It does nothing
// while controls are being loaded or for pictures.
void TfrmWaterMark::changeText(const std::function<void(TWmItemRec&)>& change) {
    if (loadingControls_) return;
    TWmItemRec* item = selectedItem();
    if (!item || item->Kind != wkText) return;
    change(*item);
    rebuildTextLayer();
}

// Redraws the selected text layer from its list caption at the same top-left, resized to the new
// picture. A blank caption keeps the old picture.
void TfrmWaterMark::rebuildTextLayer() {
    TWmItemRec* item = selectedItem();
    if (!item || item->Kind != wkText || !item->MarkLayer) return;
    const QString caption = Marks->lsbox->currentItem()->text();
    if (caption.trimmed().isEmpty()) return;
    TWmFont font = controlsFont(item);
    const QImage image = textImage(caption.toStdString(), font, controlsBackground(item->HasBackColor));
    TBitmapLayer* layer = item->MarkLayer;
    const QRectF old = layer->Location();
    layer->SetBitmap(image);
    layer->SetLocation(QRectF(old.left(), old.top(), image.width(), image.height()));
    Preview->ImgView->LayerMoved(layer);
    // Only the font's name and size are copied back; the other fields already reached the item
    // through changeText.
    item->MarkFont.Name = font.Name;
    item->MarkFont.Size = font.Size;
}

// Places the line editor over the current list row, only for text entries, and selects all of its
// text.
void TfrmWaterMark::showInPlaceEditor() {
    TWmItemRec* item = selectedItem();
    QListWidgetItem* listItem = Marks->lsbox->currentItem();
    if (!item || item->Kind != wkText || !listItem) return;
    QLineEdit* editor = Marks->edt1;
    const QRect row = Marks->lsbox->visualItemRect(listItem);
    editor->setGeometry(21, row.top() + 2, Marks->lsbox->width() - 25, 20);
    editor->setText(listItem->text());
    editor->show();
    editor->setFocus();
    editor->selectAll();
}

// Each keystroke updates the list caption, the entry's text and its layer.
void TfrmWaterMark::edt1Change() {
    QListWidgetItem* listItem = Marks->lsbox->currentItem();
    TWmItemRec* item = selectedItem();
    if (!listItem || !item) return;
    listItem->setText(Marks->edt1->text());
    item->MarkText = Marks->edt1->text().toStdString();
    rebuildTextLayer();
}

// These setValue calls run positionChanged, which moves the layer only while it is inside the
// sliders' ranges.
void TfrmWaterMark::layerChangedByMouse() {
    TBitmapLayer* layer = SelectedLayer();
    if (!layer) return;
    Placement->trcTextHoriz->setValue(rounded(layer->Location().left()));
    Placement->trcTextVert->setValue(rounded(layer->Location().top()));
}

void TfrmWaterMark::trcTextHorizChange() {
    positionChanged(Placement->trcTextHoriz, Placement->edtTextHoriz, Qt::Horizontal);
}

void TfrmWaterMark::trcTextVertChange() {
    positionChanged(Placement->trcTextVert, Placement->edtTextVert, Qt::Vertical);
}

// Always shows the slider's value, then moves the selected layer's left or top edge to it.
void TfrmWaterMark::positionChanged(QSlider* track, QLineEdit* shown, Qt::Orientation edge) {
    shown->setText(QString::number(track->value()));
    TBitmapLayer* layer = SelectedLayer();
    if (!layer) return;
    Marks->lsbox->setFocus();
    QRectF location = layer->Location();
    const int place = rounded(edge == Qt::Horizontal ? location.left() : location.top());
    // A layer placed outside the track bar's range stays where it is.
    if (place < track->minimum() || place > track->maximum()) return;
    if (edge == Qt::Horizontal)
        location.moveLeft(track->value());
    else
        location.moveTop(track->value());
    layer->SetLocation(location);
    Preview->ImgView->LayerMoved(layer);
}

// The edit shows the value, and the selected layer takes it as its master alpha.
void TfrmWaterMark::trcTextTranChange() {
    const int value = Placement->trcTextTran->value();
    Placement->edtTextTran->setText(QString::number(value));
    if (TBitmapLayer* layer = SelectedLayer()) layer->SetMasterAlpha(value);
}

// Outside loading, the range bar's seconds go into the selected entry and are published for the
// hook.
void TfrmWaterMark::trcRangeChange() {
    if (loadingControls_) return;
    const TTrackBar2* range = Placement->trcRange;
    if (TWmItemRec* item = selectedItem()) {
        item->StartSec = range->PositionL();
        item->EndSec = range->PositionU();
        publishEntries();
    }
    Placement->edtStart->setText(secondsText(range->PositionL()));
    Placement->edtEnd->setText(secondsText(range->PositionU()));
}

// The layer, the item and the list row are removed together under the lock, keeping the indices
// aligned. The previous entry is then selected: deleting row 2 selects row 1, and deleting row 0
// selects the new row 0.
void TfrmWaterMark::btnDeleteClick() {
    Marks->edt1->hide();
    int index = Marks->lsbox->currentRow();
    {
        const std::lock_guard busy(MarksBusy);
        if (index < 0 || index >= static_cast<int>(items_.size())) return;
        Preview->ImgView->RemoveLayer(items_[index]->MarkLayer);
        items_.erase(items_.begin() + index);
        delete Marks->lsbox->takeItem(index);
    }
    Marks->lsbox->setCurrentRow(-1);
    publishEntries();
    if (!items_.empty()) {
        selectEntry(std::max(index - 1, 0));
        lsboxClick();
    }
    Marks->lsbox->setFocus();
}

// Indices out of range make this a no-op, so Up on the first entry and Down on the last do
// nothing. Layers, items and list rows are swapped together.
void TfrmWaterMark::swapEntries(int from, int to) {
    if (from < 0 || to < 0 || from >= static_cast<int>(items_.size()) ||
        to >= static_cast<int>(items_.size()))
        return;
    {
        const std::lock_guard busy(MarksBusy);
        Preview->ImgView->SwapLayers(items_[from]->MarkLayer, items_[to]->MarkLayer);
        std::swap(items_[from], items_[to]);
        QListWidget* list = Marks->lsbox;
        QListWidgetItem* moved = list->takeItem(from);
        list->insertItem(to, moved);
    }
    selectEntry(to);
    publishEntries();
}

// Needs both a selected entry and a selected layer.
void TfrmWaterMark::btnUpClick() {
    const int index = Marks->lsbox->currentRow();
    if (selectedItem() && SelectedLayer()) swapEntries(index, index - 1);
}

void TfrmWaterMark::btnDownClick() {
    const int index = Marks->lsbox->currentRow();
    if (selectedItem() && SelectedLayer()) swapEntries(index, index + 1);
}

// Each setValue passes through the slider's links to its spin box and to adjustmentsChanged.
void TfrmWaterMark::btnResetClick() {
    TWmEffectPage* e = Effect;
    e->trcBrightness->setValue(NeutralBrightness);
    e->trcContrast->setValue(NeutralContrast);
    e->trcSaturation->setValue(NeutralSaturation);
    e->trcExposure->setValue(NeutralExposure);
    e->chkProcessText->setChecked(false);
    e->chkProcessImage->setChecked(false);
}

// The values are kept in members read by the hook and by showAdjustedFrame.
void TfrmWaterMark::adjustmentsChanged() {
    brightness_ = Effect->trcBrightness->value();
    contrast_ = Effect->trcContrast->value();
    saturation_ = Effect->trcSaturation->value();
    exposure_ = Effect->trcExposure->value();
    // Playing, the next picture shows them.
    if (host_->Transport() != TPlayerHost::htPlaying) showAdjustedFrame();
}

// Copies the last raw frame under frameLock_ and then works on the copy, so the hook can replace
// decoded_ in the meantime.
void TfrmWaterMark::showAdjustedFrame() {
    TBitmap frame;
    {
        const std::lock_guard keep(frameLock_);
        if (decoded_.Empty()) return;
        frame.Assign(decoded_);
    }
    if (row_) drawCropOutline(frame, *row_);
    AdjustFrame(frame, brightness_, contrast_, saturation_, exposure_);
    // The QImage wraps the frame's bytes in their three-byte blue-first order, and convertToFormat
    // copies them before frame goes out of scope.
    Preview->ImgView->SetFrame(
        QImage(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32));
}

// Rebuilds the seconds copy in items_ order, so the hook never reads items_ itself.
void TfrmWaterMark::publishEntries() {
    const std::lock_guard busy(MarksBusy);
    entrySeconds_.clear();
    for (const auto& item : items_)
        entrySeconds_.emplace_back(item->StartSec, item->EndSec);
}

// Writes back only when a row exists and its source opened. Blank text entries are dropped, the
// row's records are reused in order, and new ones are created as needed.
void TfrmWaterMark::btnOkClick() {
    if (row_ && sourceOpened_) {
        std::vector<const TWmItemRec*> kept;
        for (const auto& item : items_)
            if (item->Kind == wkImage || !QString::fromStdString(item->MarkText).trimmed().isEmpty())
                kept.push_back(item.get());
        row_->Marks.resize(kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            const TWmItemRec& item = *kept[i];
            if (!row_->Marks[i]) row_->Marks[i] = std::make_shared<TWmRec>();
            TWmRec& mark = *row_->Marks[i];
            // Place, size and alpha come from the layer, which holds any mouse moves. Without a
            // layer the place is empty and the alpha is 255.
            const QRectF location = item.MarkLayer ? item.MarkLayer->Location() : QRectF();
            const int alpha = item.MarkLayer ? item.MarkLayer->MasterAlpha() : 255;
            if (item.Kind == wkText) {
                mark.MarkText = item.MarkText;
                mark.TextX = rounded(location.left());
                mark.TextY = rounded(location.top());
                mark.TextW = rounded(location.width());
                mark.TextH = rounded(location.height());
                mark.TextOpacity = alpha;
                mark.MarkFont = item.MarkFont;
                mark.BackColor = item.BackColor;
                mark.HasBackColor = item.HasBackColor;
            } else {
                mark.ImageFile = item.ImageFile;
                mark.ImageX = rounded(location.left());
                mark.ImageY = rounded(location.top());
                mark.ImageW = rounded(location.width());
                mark.ImageH = rounded(location.height());
                mark.ImageOpacity = alpha;
            }
            mark.Kind = item.Kind;
            mark.StartSec = item.StartSec;
            mark.EndSec = item.EndSec;
        }
        row_->Brightness = Effect->trcBrightness->value();
        row_->Contrast = Effect->trcContrast->value();
        row_->Saturation = Effect->trcSaturation->value();
        row_->Exposure = Effect->trcExposure->value();
        row_->ProcessText = Effect->chkProcessText->isChecked();
        row_->ProcessImage = Effect->chkProcessImage->isChecked();
    }
    // After writing back, the hook is stopped and the host halted before accept leads through done
    // to closeDuties.
    setHook(false);
    host_->Stop(true);
    accept();
}

// The row is left unchanged.
void TfrmWaterMark::btnCancelClick() {
    setHook(false);
    host_->Stop(true);
    reject();
}

// Keeps a copy of the frame before it is changed, so showAdjustedFrame can redo the adjustments.
// It works out one due flag per published entry for this pts, then draws the crop outline and the
// adjustments into the frame itself.
void TfrmWaterMark::VUZivozoHook(TBitmap& frame, int64_t pts) {
    if (!hook_ || !row_) return;
    {
        const std::lock_guard keep(frameLock_);
        decoded_.Assign(frame);
    }
    {
        const std::lock_guard busy(MarksBusy);
        due_.clear();
        for (const auto& [start, end] : entrySeconds_) {
            TWmRec seconds;
            seconds.StartSec = start;
            seconds.EndSec = end;
            due_.push_back(MarkDue(seconds, pts));
        }
    }
    drawCropOutline(frame, *row_);
    AdjustFrame(frame, brightness_, contrast_, saturation_, exposure_);
}

// Shows the picture and sets each layer's visibility from the due flags. After closeDuties it does
// nothing.
void TfrmWaterMark::PreviewPicture(const QImage& picture, const QRect& shown) {
    if (closed_) return;
    // The frame in the shape its display gives it.
    if (!picture.isNull() && !shown.isEmpty())
        Preview->ImgView->SetPixelAspect((double(shown.width()) / picture.width()) /
                                         (double(shown.height()) / picture.height()));
    Preview->ImgView->SetFrame(picture);
    std::vector<bool> due;
    {
        const std::lock_guard busy(MarksBusy);
        due = due_;
    }
    // Flags computed for an older set of entries do not match items_ in size and are ignored.
    if (!Preview->ImgView->isVisible() || due.size() != items_.size()) return;
    for (size_t i = 0; i < items_.size(); ++i)
        if (TBitmapLayer* layer = items_[i]->MarkLayer; layer && layer->isVisible() != due[i])
            layer->setVisible(due[i]);
}

// Runs closeDuties before the dialog closes, so Ok, Cancel and any other close all tear down the
// same way.
void TfrmWaterMark::done(int result) {
    closeDuties();
    QDialog::done(result);
}

// Runs once: turns the hook off, closes the host, clears the selection, then clears the layers,
// items and seconds under the lock.
void TfrmWaterMark::closeDuties() {
    if (closed_) return;
    closed_ = true;
    setHook(false);
    host_->Close();
    Preview->ImgView->SelectLayer(nullptr);
    const std::lock_guard busy(MarksBusy);
    Preview->ImgView->ClearLayers();
    items_.clear();
    entrySeconds_.clear();
}
