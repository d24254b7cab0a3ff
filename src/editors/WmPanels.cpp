/*
 * Builds the widgets of the watermark editor's panels, each at a fixed position and size inside
 * its parent, and hands them out through public pointers for the form to wire up. Small helpers in
 * the anonymous namespace make the repeated kinds: captions, horizontal sliders with a range,
 * read-only edits, auto-repeating arrow buttons, and rows of caption, slider and spin box. Every
 * widget is created with a Qt parent, so each panel deletes its widgets with itself.
 */
#include "WmPanels.h"

#include "ColorBox.h"
#include "FontBox.h"
#include "LayerView.h"
#include "MarksListDelegate.h"
#include "TrackBar.h"
#include "Tracker2.h"
#include "VideoPanel.h"
#include "WidgetPlacing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Captions are parented and placed but not named; most callers drop the returned pointer because
// the parent owns and deletes the label.
QLabel* label(const QString& text, QWidget* parent, QRect geometry) {
    auto* result = new QLabel(text, parent);
    result->setGeometry(geometry);
    return result;
}

// Every slider made here is horizontal; min and max are both reachable, so trcTextTran's 0 to 255
// gives 256 positions.
QSlider* slider(QWidget* parent, const char* name, QRect geometry, int min, int max) {
    auto* result = place(new QSlider(Qt::Horizontal, parent), name, geometry);
    result->setRange(min, max);
    return result;
}

// Read-only, so the text beside a slider or range can't be typed over; the user can still select
// and copy it.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* result = place(new QLineEdit(parent), name, geometry);
    result->setReadOnly(true);
    return result;
}

// Auto-repeat makes a held button click again and again, so holding an arrow keeps stepping its
// time.
QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType type, QRect geometry) {
    auto* result = place(new QToolButton(parent), name, geometry);
    result->setArrowType(type);
    result->setAutoRepeat(true);
    return result;
}

// A track bar with its spin edit, whose text cannot be typed; returns the caption.
QLabel* adjustmentRow(QWidget* parent, const char* caption, int top, int min, int max, const char* sliderName,
                      const char* spinName, QSlider*& track, QSpinBox*& spin) {
    // The caption takes the row's top, and the slider and spin box sit 20 pixels lower: with top
    // 10 the controls land at 30, and the 50-pixel spacing of the Effect rows keeps them from
    // overlapping.
    QLabel* title = label(QString::fromLatin1(caption), parent, {8, top, 200, 18});
    track = slider(parent, sliderName, {8, top + 20, 214, 24}, min, max);
    spin = place(new QSpinBox(parent), spinName, {228, top + 20, 62, 24});
    spin->setRange(min, max);
    // The spin box's inner line edit is looked up and made read-only, so the value changes through
    // the arrows and keys, not by typing.
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    return title;
}

} // namespace

TWmPreviewPanel::TWmPreviewPanel(QWidget* parent) : QGroupBox(QStringLiteral("Source Preview"), parent) {
    ImgView = place(new TLayerView(this), "ImgView", {6, 18, 440, 330});
    // The video panel has exactly ImgView's rectangle and is hidden right after, so the layer view
    // is what the user sees in that spot.
    imgPreview = place(new TVideoPanel(this), "imgPreview", {6, 18, 440, 330});
    imgPreview->hide();
    trcPreview = place(new TTrackBar(this), "trcPreview", {6, 352, 440, 24});
    // The range 0 to 440 matches the bar's 440-pixel width, one step per pixel; the page step of
    // 22 set below is a twentieth of it.
    trcPreview->setRange(0, 440);
    // A click puts the thumb there, and the keys step it: both seek.
    trcPreview->SetClickJumps(true);
    trcPreview->setPageStep(22);
    spdBtnPlay = place(new QToolButton(this), "spdBtnPlay", {6, 380, 28, 26});
    spdBtnPlay->setText(QStringLiteral("\u25B6"));
    spdBtnPlay->setToolTip(QStringLiteral("play"));
    spdBtnPause = place(new QToolButton(this), "spdBtnPause", {38, 380, 28, 26});
    spdBtnPause->setText(QStringLiteral("\u2016"));
    spdBtnPause->setToolTip(QStringLiteral("pause"));
    lblPTS = place(new QLabel(QStringLiteral("Play Time"), this), "lblPTS", {76, 384, 180, 18});
    lblLength = place(new QLabel(QStringLiteral("Length"), this), "lblLength", {262, 384, 184, 18});
}

TWmPlacementPanel::TWmPlacementPanel(QWidget* parent) : QGroupBox(parent) {
    label(QStringLiteral("Horizontal Position:"), this, {8, 8, 130, 20});
    trcTextHoriz = slider(this, "trcTextHoriz", {140, 6, 240, 24}, 0, 100);
    edtTextHoriz = readOnlyEdit(this, "edtTextHoriz", {386, 6, 58, 24});
    label(QStringLiteral("Vertical Position:"), this, {8, 34, 130, 20});
    trcTextVert = slider(this, "trcTextVert", {140, 32, 240, 24}, 0, 100);
    edtTextVert = readOnlyEdit(this, "edtTextVert", {386, 32, 58, 24});
    label(QStringLiteral("Transparency:"), this, {8, 60, 130, 20});
    trcTextTran = slider(this, "trcTextTran", {140, 58, 240, 24}, 0, 255);
    edtTextTran = readOnlyEdit(this, "edtTextTran", {386, 58, 58, 24});

    // The caption breaks into two lines at its line break, which is why its box is 32 pixels high
    // and the range bar starts lower, at 114.
    label(QStringLiteral("Set the period of time when a watermark will be \r\nshown in the video"), this,
          {8, 84, 436, 32});
    trcRange = place(new TTrackBar2(this), "trcRange", {8, 114, 436, 24});
    trcRange->SetOrientation(toHorizontal);
    // With the second thumb the bar holds two positions, which the start and end edits and their
    // arrow buttons below belong to.
    trcRange->SetSecondThumb(true);
    trcRange->SetThumbSize(12);
    trcRange->SetTickStyle(tiUserDrawn);
    label(QStringLiteral("Start time:"), this, {8, 142, 70, 24});
    edtStart = readOnlyEdit(this, "edtStart", {80, 142, 80, 24});
    // Each pair of arrows splits a 24-pixel row into two 12-pixel buttons, up at 142 and down at
    // 154, beside its edit.
    btnStartUp1 = arrow(this, "btnStartUp1", Qt::UpArrow, {162, 142, 20, 12});
    btnStartUpStartDown = arrow(this, "btnStartUpStartDown", Qt::DownArrow, {162, 154, 20, 12});
    label(QStringLiteral("End Time:"), this, {236, 142, 70, 24});
    edtEnd = readOnlyEdit(this, "edtEnd", {308, 142, 80, 24});
    btnStartUpEndUp = arrow(this, "btnStartUpEndUp", Qt::UpArrow, {390, 142, 20, 12});
    btnStartUpEndDown = arrow(this, "btnStartUpEndDown", Qt::DownArrow, {390, 154, 20, 12});
}

TWmMarksPage::TWmMarksPage(QWidget* parent) : QWidget(parent) {
    lsbox = place(new QListWidget(this), "lsbox", {6, 6, 286, 170});
    lsbox->setItemDelegate(new TMarksListDelegate(lsbox));
    lsbox->setUniformItemSizes(true);
    // The in-place editor is a child of the list's viewport, not of the page, so its geometry is
    // measured from the list's visible area and it draws over the entries; it starts hidden.
    edt1 = place(new QLineEdit(lsbox->viewport()), "edt1", {21, 2, 261, 20});
    QFont small = edt1->font();
    small.setPointSize(11);
    edt1->setFont(small);
    edt1->hide();
    btnAddText = place(new QPushButton(QStringLiteral("Add Text"), this), "btnAddText", {6, 182, 92, 26});
    btnAddImage =
        place(new QPushButton(QStringLiteral("Add Image"), this), "btnAddImage", {102, 182, 92, 26});
    btnDelete = place(new QPushButton(QStringLiteral("Delete"), this), "btnDelete", {198, 182, 94, 26});
    btnUp = place(new QPushButton(QStringLiteral("Up"), this), "btnUp", {6, 212, 92, 26});
    btnDown = place(new QPushButton(QStringLiteral("Down"), this), "btnDown", {102, 212, 92, 26});

    label(QStringLiteral("Font:"), this, {6, 252, 76, 20});
    suiFontCmb = place(new TFontBox(this), "suiFontCmb", {84, 248, 208, 26});
    label(QStringLiteral("Font Size:"), this, {6, 284, 76, 20});
    suiFontSizeCmb = place(new QComboBox(this), "suiFontSizeCmb", {84, 280, 72, 26});
    label(QStringLiteral("Font Color:"), this, {6, 316, 76, 20});
    suiColorBoxcmb = place(new TColorBox(this), "suiColorBoxcmb", {84, 312, 208, 26});
    label(QStringLiteral("Font Style:"), this, {6, 346, 76, 20});
    suiChkBold = place(new QCheckBox(QStringLiteral("Bold"), this), "suiChkBold", {84, 344, 100, 22});
    suiChkItalic = place(new QCheckBox(QStringLiteral("Italic"), this), "suiChkItalic", {188, 344, 100, 22});
    suiChkUnderline =
        place(new QCheckBox(QStringLiteral("Underline"), this), "suiChkUnderline", {84, 368, 100, 22});
    suiChkStrikeOut =
        place(new QCheckBox(QStringLiteral("Strikeout"), this), "suiChkStrikeOut", {188, 368, 100, 22});

    // Both radio buttons have this group box as parent, and Qt makes radio buttons with one parent
    // exclusive, so choosing one clears the other.
    auto* background = place(new QGroupBox(QStringLiteral("Font background color"), this), "grpBackground",
                             {6, 398, 286, 86});
    rb1 = place(new QRadioButton(QStringLiteral("Background color"), background), "rb1", {10, 24, 140, 22});
    suiColorBoxbackground = place(new TColorBox(background), "suiColorBoxbackground", {152, 22, 124, 26});
    rb2 = place(new QRadioButton(QStringLiteral("Transparent"), background), "rb2", {10, 54, 140, 22});
}

TWmEffectPage::TWmEffectPage(QWidget* parent) : QWidget(parent) {
    // The ranges differ: brightness and saturation 0 to 512, contrast -100 to 100, exposure -255
    // to 512; each spin box gets the same range as its slider.
    adjustmentRow(this, "Brightness:", 10, 0, 512, "trcBrightness", "spedtBrightness", trcBrightness,
                  spedtBrightness);
    adjustmentRow(this, "Contrast:", 60, -100, 100, "trcContrast", "spedtContrast", trcContrast,
                  spedtContrast);
    adjustmentRow(this, "Saturation:", 110, 0, 512, "trcSaturation", "spedtSaturation", trcSaturation,
                  spedtSaturation);
    adjustmentRow(this, "Exposure:", 160, -255, 512, "trcExposure", "spedtExposure", trcExposure,
                  spedtExposure);
    btnReset = place(new QPushButton(QStringLiteral("Reset"), this), "btnReset", {8, 220, 90, 26});

    // The auto-adjust row is laid out like the others, at 260, and then hidden below together with
    // the controls that follow it.
    QLabel* autoAdjust = adjustmentRow(this, "Auto adjust:", 260, 0, 10, "trcAutoadjust", "spedtAutoadjust",
                                       trcAutoadjust, spedtAutoadjust);
    rbAudioadjust =
        place(new QRadioButton(QStringLiteral("Audio adjust"), this), "rbAudioadjust", {8, 312, 200, 22});
    chkProcessText = place(new QCheckBox(QStringLiteral("Process  Added Text"), this), "chkProcessText",
                           {8, 336, 200, 22});
    chkProcessImage = place(new QCheckBox(QStringLiteral("Process  Added Image"), this), "chkProcessImage",
                            {8, 360, 200, 22});
    // Hiding the widgets instead of leaving them uncreated keeps every public pointer non-null for
    // code that reaches these widgets.
    for (QWidget* hidden : std::initializer_list<QWidget*>{autoAdjust, trcAutoadjust, spedtAutoadjust,
                                                           rbAudioadjust, chkProcessText, chkProcessImage})
        hidden->hide();
}
