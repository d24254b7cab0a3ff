/*
 * Runs the crop dialog for the selected row: the row's title plays in a preview panel through a
 * player host, and a rectangle tracker and four spin edits show the same crop, the edits in title
 * pixels and the tracker in preview pixels. Edit changes reach the tracker through previewMargin
 * and placeTracker, and tracker drags reach the edits through SourceCropMargin, with marginSync_
 * keeping marginChanged from acting. Black-bar detection stops the player, runs on a worker thread
 * and posts its result to the main thread, which reopens the title and applies the margins. Ok
 * writes margins and zoom mode into the row; closeDuties ends the thread and the player once.
 */
#include "CropWindow.h"

#include "AVProbe.h"
#include "CropGeometry.h"
#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "MainThread.h"
#include "PlayerHost.h"
#include "RectTracker.h"
#include "RowCrop.h"
#include "RowSource.h"
#include "SkinButton.h"
#include "SourceRows.h"
#include "SourceNameText.h"
#include "TrackBar.h"
#include "VideoPanel.h"
#include "WidgetPlacing.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Name lengths given to SourceCaption and ShortSourceName for the title bar and the source label.
constexpr int labelNameLength = 50;
constexpr int shortNameLength = 44;
// The spin edits have no range of their own: the dialog clamps negatives itself.
constexpr int spinLimit = 1000000;
const QColor skyBlue(166, 202, 240);
// Stored zoom modes in cmbZoom's item order; FormShow maps a row's mode to an index, an unknown
// one to 0, and Ok writes back only the first two.
const char* const zoomModes[] = {"full", "lbox", "orig", "cent"};

const TSkinButtonSpec<TfrmCrop> buttonSpecs[] = {
    {&TfrmCrop::imgbtnPlay, {"imgbtnPlay", "", {8, 300, 39, 25}, "imgbtnPlay.png", "preview", "Play"}},
    {&TfrmCrop::imgbtnpause, {"imgbtnpause", "", {50, 300, 39, 25}, "imgbtnPause.png", "preview", "Pause"}},
};

QString timeText(int64_t microseconds) {
    return QString::fromStdString(FormatMicroseconds(microseconds));
}

} // namespace

// The controls come first because the player host is built on imgPreview; its callbacks then keep
// the length, time and buttons up to date.
TfrmCrop::TfrmCrop(TSourceRows& rows, std::string driveRoot, QWidget* parent)
    : QDialog(parent), rows_(rows), driveRoot_(std::move(driveRoot)) {
    setObjectName(QStringLiteral("frmCrop"));
    setWindowTitle(QStringLiteral("Crop"));
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
    host_ = std::make_unique<TPlayerHost>(imgPreview);
    host_->OnFileOpen = [this](int64_t duration, int, int) { VUZivozoFileOpen(duration); };
    host_->OnPosition = [this](int64_t position) { VUZivozoPosition(position); };
    host_->OnState = [this](TPlayState state) { VUZivozoState(state); };
}

TfrmCrop::~TfrmCrop() {
    // The thread is joined and the player closed even when the dialog is destroyed without done.
    closeDuties();
}

TVUZivozo& TfrmCrop::VUZivozo() const {
    return host_->Player();
}

void TfrmCrop::createControls() {
    imgPreview = place(new TVideoPanel(this), "imgPreview", {8, 8, PreviewWidth, PreviewHeight});
    imgPreview->SetBackground(skyBlue);
    RectTracker = place(new TRectTracker(this), "RectTracker", {8, 8, 65, 65});
    RectTracker->raise();

    pageEdit = place(new QTabWidget(this), "pageEdit", {390, 8, 199, 253});
    tabCrop = new QWidget(pageEdit);
    tabCrop->setObjectName(QStringLiteral("tabCrop"));
    pageEdit->addTab(tabCrop, QStringLiteral("Crop"));
    grpCropSize = place(new QGroupBox(QStringLiteral("Crop Size"), tabCrop), "grpCropSize", {8, 8, 177, 194});
    const struct {
        QSpinBox* TfrmCrop::*Member;
        const char* Name;
        const char* Caption;
    } spins[] = {
        {&TfrmCrop::spedUp, "spedUp", "Up"},
        {&TfrmCrop::spedLeft, "spedLeft", "Left"},
        {&TfrmCrop::spedDown, "spedDown", "Down"},
        {&TfrmCrop::spedRight, "spedRight", "Right"},
    };
    // Each edit sits 32 pixels below the last, with its label beside it, and is stored through its
    // member pointer; Reset and Detect go below the last one.
    int top = 26;
    for (const auto& spin : spins) {
        label(spin.Caption, grpCropSize, {14, top + 3, 44, 18});
        QSpinBox* edit = place(new QSpinBox(grpCropSize), spin.Name, {62, top, 96, 24});
        edit->setRange(-spinLimit, spinLimit);
        // Pixels of the title, stored even.
        edit->setSingleStep(2);
        edit->setSuffix(QStringLiteral(" px"));
        this->*spin.Member = edit;
        top += 32;
    }
    btnReset = place(new QPushButton(QStringLiteral("Reset"), grpCropSize), "btnReset", {10, top, 76, 26});
    btnDetect = place(new QPushButton(QStringLiteral("Detect"), grpCropSize), "btnDetect", {92, top, 76, 26});
    cmbZoom = place(new QComboBox(tabCrop), "cmbZoom", {8, 190, 177, 24});
    // Only two modes are offered and the box stays hidden; Ok still stores its choice.
    cmbZoom->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
    cmbZoom->hide();
    label("Source File:", this, {390, 272, 199, 18});
    lblSourceName = place(new QLabel(this), "lblSourceName", {390, 290, 199, 18});
    trcPreview = place(new TTrackBar(this), "trcPreview", {5, 266, 376, 28});
    label("Time:", this, {100, 304, 40, 18});
    lblPTS = place(new QLabel(this), "lblPTS", {140, 304, 90, 18});
    label("Length:", this, {236, 304, 50, 18});
    lblLength = place(new QLabel(this), "lblLength", {286, 304, 96, 18});

    MakeSkinButtons(this, this, buttonSpecs);
    btnDefault = place(new QPushButton(QStringLiteral("&Default"), this), "btnDefault", {8, 366, 82, 28});
    btnHelp = place(new QPushButton(QStringLiteral("&Help"), this), "btnHelp", {329, 366, 82, 28});
    btnOk = place(new QPushButton(QStringLiteral("Ok"), this), "btnOk", {418, 366, 82, 28});
    btnCancel = place(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel", {507, 366, 82, 28});

    RectTracker->OnMouseDown = [this](TCustomRectTracker*, Qt::MouseButton, Qt::KeyboardModifiers, int32_t,
                                      int32_t) { RectTrackerMouseDown(); };
    RectTracker->OnMouseMove = [this](TCustomRectTracker*, Qt::MouseButton, Qt::KeyboardModifiers, int32_t x,
                                      int32_t y) { RectTrackerMouseMove(x, y); };
    for (TMarginEdge edge : {meUp, meLeft, meDown, meRight})
        connect(spinOf(edge), &QSpinBox::valueChanged, this, [this, edge] { marginChanged(edge); });
    connect(trcPreview, &QSlider::valueChanged, this, [this] { trcPreviewChange(); });
    trcPreview->installEventFilter(this);
    connect(imgbtnPlay, &QToolButton::clicked, this, [this] { imgbtnPlayClick(); });
    connect(imgbtnpause, &QToolButton::clicked, this, [this] { imgbtnpauseClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnDetect, &QPushButton::clicked, this, [this] { btnDetectClick(); });
    // Default does the same as Reset: all margins 0.
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (GlobalObject) OpenOrTell(GlobalObject->HelpUrl());
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Indexed by the edge, so the edges must be 0..3 in the order up, left, down, right; previous_
// uses the same order.
QSpinBox* TfrmCrop::spinOf(TMarginEdge edge) const {
    QSpinBox* const spins[] = {spedUp, spedLeft, spedDown, spedRight};
    return spins[edge];
}

void TfrmCrop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only for a show made by the program, not for one from the window system.
    if (!event->spontaneous()) FormShow();
}

// opened_ is cleared first, so a failed or out-of-range open leaves it false; only a failed open
// shows a warning.
bool TfrmCrop::openSource(bool startPaused) {
    opened_ = false;
    if (row_ < 0 || row_ >= rows_.Count()) return false;
    std::string error;
    opened_ = OpenRowSource(*host_, *rows_.Record(row_), driveRoot_, error, startPaused);
    if (!opened_) ShowMessage("Warning", SourceFailureText(error));
    return opened_;
}

// Hides and disables together, so a title without video offers no tracker, edits or Detect.
void TfrmCrop::setVideoControls(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{RectTracker, spedUp, spedLeft, spedDown, spedRight, btnDetect}) {
        control->setVisible(enabled);
        control->setEnabled(enabled);
    }
}

void TfrmCrop::FormShow() {
    lblSourceName->clear();
    lblPTS->clear();
    lblLength->clear();
    row_ = rows_.Selected();
    if (rows_.Count() > 0) {
        const TlvFilesRecord* selected = rows_.Record(row_);
        const std::string zoom = selected ? selected->ZoomMode : std::string();
        const auto* found = std::find(std::begin(zoomModes), std::end(zoomModes), zoom);
        cmbZoom->setCurrentIndex(found == std::end(zoomModes) ? 0 : int(found - std::begin(zoomModes)));
        imgPreview->Clear();
        if (selected) {
            const QString name = QString::fromStdString(selected->SourceName);
            setWindowTitle(SourceCaption(QStringLiteral("Crop"), name, labelNameLength, labelNameLength));
            lblSourceName->setText(ShortSourceName(name, labelNameLength, shortNameLength));
        }
        // A row without a crop of its own opens with its title's black bars: they are looked for first,
        // and the title plays once they are found.
        std::string error;
        if (selected && selected->CropTop <= 0 && selected->CropLeft <= 0 && selected->CropBottom <= 0 &&
            selected->CropRight <= 0 && LoadRowSourceLibraries(*host_, error)) {
            setVideoControls(false);
            imgbtnPlay->setEnabled(false);
            imgbtnpause->setEnabled(false);
            startDetection(false);
        } else {
            showSource(false, 0);
        }
    }
    // The edits take no typing; the user changes them only in steps of 2.
    for (QSpinBox* spin : {spedUp, spedLeft, spedDown, spedRight})
        if (auto* editor = spin->findChild<QLineEdit*>()) editor->setReadOnly(true);
    RectTracker->update();
}

void TfrmCrop::showSource(bool startPaused, int64_t position) {
    if (!openSource(startPaused)) {
        imgbtnPlay->setEnabled(false);
        imgbtnpause->setEnabled(false);
        setVideoControls(false);
        return;
    }
    imgbtnPlay->setEnabled(startPaused);
    imgbtnpause->setEnabled(!startPaused);
    // A position after a detection puts the title back where it was.
    if (position > 0) host_->Seek(position);
    const TlvFilesRecord& record = *rows_.Record(row_);
    TAVProbe& probe = VUZivozo().AVProbe();
    TVideoStreamInfo video;
    if (probe.VideoStreamCount() <= 0 || !probe.GetVideoStreamInfo(-1, video) || video.Width <= 0 ||
        video.Height <= 0) {
        // Nothing to crop: no tracker, no margins, no Ok.
        setVideoControls(false);
        setMargins(0, 0, 0, 0);
        btnOk->setEnabled(false);
    } else {
        // Margins come from the row only on the first open with a picture size, so reopening after
        // a detection keeps what the edits show.
        const bool first = sourceWidth_ <= 0;
        sourceWidth_ = video.Width;
        sourceHeight_ = video.Height;
        // The picture in the shape it is shown in, as the player places it in the panel.
        const QSize shape(video.DisplayAspect > 0
                              ? static_cast<int>(std::lround(sourceHeight_ * double(video.DisplayAspect)))
                              : sourceWidth_,
                          sourceHeight_);
        // Example: 720 x 576 with display aspect 16/9 is shown as 1024 x 576; FitFrame places that
        // shape in the panel, inset by 1 pixel on each side.
        SetPictureArea(
            FitFrame(shape.width(), shape.height(), imgPreview->geometry()).adjusted(1, 1, -1, -1));
        if (first) setMargins(record.CropTop, record.CropLeft, record.CropBottom, record.CropRight);
        setVideoControls(true);
    }
    TFileStreamInfo file;
    if (probe.GetFileStreamInfo(file) && file.Duration >= 0) lblLength->setText(timeText(file.Duration));
    probe.CloseFile();
}

void TfrmCrop::SetPictureArea(const QRect& area) {
    pictureLeft_ = area.left();
    pictureTop_ = area.top();
    pictureWidth_ = area.width();
    pictureHeight_ = area.height();
    placeTracker();
}

void TfrmCrop::setMargins(int up, int left, int down, int right) {
    // marginSync_ keeps marginChanged from acting on each of the four values, so the tracker is
    // placed once, from all of them.
    marginSync_ = true;
    spedUp->setValue(up);
    spedLeft->setValue(left);
    spedDown->setValue(down);
    spedRight->setValue(right);
    marginSync_ = false;
    recordMargins();
    placeTracker();
}

// previous_ holds the last accepted values, which marginChanged writes back when it refuses a
// change.
void TfrmCrop::recordMargins() {
    for (TMarginEdge edge : {meUp, meLeft, meDown, meRight})
        previous_[edge] = spinOf(edge)->value();
}

// Vertical edges scale by heights, horizontal ones by widths: 40 title pixels of a 576-line title
// in a 288-line picture give 20.
int32_t TfrmCrop::previewMargin(TMarginEdge edge) const {
    const bool vertical = edge == meUp || edge == meDown;
    return PreviewCropMargin(spinOf(edge)->value(), vertical ? sourceHeight_ : sourceWidth_,
                             vertical ? pictureHeight_ : pictureWidth_);
}

void TfrmCrop::placeTracker() {
    const int32_t up = previewMargin(meUp), left = previewMargin(meLeft);
    RectTracker->setGeometry(pictureLeft_ + left, pictureTop_ + up,
                             pictureWidth_ - left - previewMargin(meRight),
                             pictureHeight_ - up - previewMargin(meDown));
}

void TfrmCrop::VUZivozoFileOpen(int64_t duration) {
    sourceDuration_ = duration;
    lblLength->setText(timeText(duration));
    lblPTS->setText(timeText(0));
    // seekUpdating_ keeps these bar changes from seeking; the range is the bar's width in pixels,
    // and the thumb shows only for a positive length.
    seekUpdating_ = true;
    trcPreview->setTickInterval(5);
    trcPreview->setTickPosition(QSlider::NoTicks);
    trcPreview->setRange(0, trcPreview->width());
    trcPreview->SetSelection(0, 0);
    trcPreview->SetThumbVisible(duration > 0);
    trcPreview->setValue(0);
    seekUpdating_ = false;
}

void TfrmCrop::VUZivozoPosition(int64_t position) {
    lblPTS->setText(timeText(position));
    // The thumb follows the title, except while the user holds it.
    if (trcPreview->isSliderDown()) return;
    seekUpdating_ = true;
    trcPreview->setValue(host_->BarPosition(position, trcPreview->maximum()));
    seekUpdating_ = false;
}

void TfrmCrop::VUZivozoState(TPlayState state) {
    // At the end the host has rewound the title and paused it.
    if (state == psPause || state == psEnd) {
        imgbtnPlay->setEnabled(true);
        imgbtnpause->setEnabled(false);
    }
}

void TfrmCrop::trcPreviewChange() {
    // Bar changes made by code, made while the left button is held, or to 0, do not seek.
    if (seekUpdating_ || (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    if (trcPreview->value() <= 0) return;
    host_->SeekToBar(trcPreview->value(), trcPreview->maximum());
}

bool TfrmCrop::eventFilter(QObject* watched, QEvent* event) {
    // The bar changes while the button is held are left alone; its place counts once the button is up.
    if (watched == trcPreview && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, [this] { trcPreviewChange(); });
    return QDialog::eventFilter(watched, event);
}

void TfrmCrop::marginChanged(TMarginEdge edge) {
    if (marginSync_) return;
    QSpinBox* spin = spinOf(edge);
    const bool vertical = edge == meUp || edge == meDown;
    const int size = vertical ? RectTracker->height() : RectTracker->width();
    // An equal value is refused too, which only writes it back; a smaller margin goes on, since it
    // enlarges the area.
    if (size <= TCustomRectTracker::MinSize && spin->value() >= previous_[edge]) {
        // The crop area shrinks no further from the spin edits.
        const QSignalBlocker quiet(spin);
        spin->setValue(previous_[edge]);
        recordMargins();
        return;
    }
    // Set back to 0 with the edit's signals blocked, so marginChanged does not run again for it.
    if (spin->value() < 0) {
        const QSignalBlocker quiet(spin);
        spin->setValue(0);
    }
    placeTracker();
    recordMargins();
    // The saved edge follows the edit, so a later drag past both far edges falls back to it.
    if (vertical)
        savedTop_ = pictureTop_ + previewMargin(meUp);
    else
        savedLeft_ = pictureLeft_ + previewMargin(meLeft);
}

void TfrmCrop::RectTrackerMouseDown() {
    RectTracker->update();
    // The tracker's top-left at the press is where a drag past the far edges falls back to.
    savedTop_ = RectTracker->y();
    savedLeft_ = RectTracker->x();
}

void TfrmCrop::RectTrackerMouseMove(int32_t x, int32_t y) {
    // marginSync_ keeps the values set below from moving the tracker again through marginChanged.
    marginSync_ = true;
    TRectTracker* t = RectTracker;
    const int32_t pl = pictureLeft_, pt = pictureTop_, pw = pictureWidth_, ph = pictureHeight_;
    // Each rule sees the bounds the rules before it left.
    const auto inner = [t] { return t->TrackRect(); };
    // A left edge left of pl + 3 goes back to the left margin; a top edge above pt + 3 goes to the
    // picture's top.
    if (inner().Left < pl + 3) t->move(pl + previewMargin(meLeft), t->y());
    if (inner().Top < pt + 3) t->move(t->x(), pt);
    // Past the right with the pointer there, the width shrinks to the room left less the right
    // margin; a width larger than the picture is cut to it.
    if (inner().Right - pl > pw && x >= pw - (t->x() - pl))
        t->resize(pw - (t->x() - pl) - previewMargin(meRight), t->height());
    if (t->width() > pw) t->resize(pw - (t->x() - pl), t->height());
    if (inner().Bottom - pt > ph && y >= ph - (t->y() - pt)) t->resize(t->width(), ph - (t->y() - pt));
    if (t->height() > ph) t->resize(t->width(), ph - (t->y() - pt));
    // Past both far edges the tracker returns to the saved top-left and reaches the far corner;
    // past one, only that axis does.
    if (inner().Right - pl > pw && inner().Bottom - pt > ph)
        t->setGeometry(savedLeft_, savedTop_, pw - (savedLeft_ - pl), ph - (savedTop_ - pt));
    if (inner().Right - pl > pw) t->setGeometry(savedLeft_, t->y(), pw - (savedLeft_ - pl), t->height());
    if (inner().Bottom - pt > ph) t->setGeometry(t->x(), savedTop_, t->width(), ph - (savedTop_ - pt));
    // Margins in preview pixels, never negative, become even title pixels: for a 432-line title in
    // 288 lines, 5 gives 7.5, rounded to 8, and 3 gives 4.5, rounded to 4.
    const int up = std::max(t->y() - pt, 0);
    const int down = std::max(ph - t->height() - (t->y() - pt), 0);
    const int left = std::max(t->x() - pl, 0);
    const int right = std::max(pw - t->width() - (t->x() - pl), 0);
    // The spin edits show the title's pixels.
    spedUp->setValue(SourceCropMargin(up, sourceHeight_, ph));
    spedDown->setValue(SourceCropMargin(down, sourceHeight_, ph));
    spedLeft->setValue(SourceCropMargin(left, sourceWidth_, pw));
    spedRight->setValue(SourceCropMargin(right, sourceWidth_, pw));
    recordMargins();
    marginSync_ = false;
}

// Play and Pause are enabled in turn, so one of them is available at a time.
void TfrmCrop::imgbtnPlayClick() {
    host_->Play();
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
}

void TfrmCrop::imgbtnpauseClick() {
    host_->Pause();
    imgbtnPlay->setEnabled(true);
    imgbtnpause->setEnabled(false);
}

void TfrmCrop::btnResetClick() {
    setMargins(0, 0, 0, 0);
}

void TfrmCrop::btnDetectClick() {
    // Only with a title open and no detection under way.
    if (opened_ && !Detecting()) startDetection(true);
}

void TfrmCrop::startDetection(bool byUser) {
    // A start while a detection runs does nothing; Detect stays disabled until detected enables it
    // again.
    if (row_ < 0 || row_ >= rows_.Count() || Detecting()) return;
    btnDetect->setEnabled(false);
    // The player and the detection never read the disc at once: the plug-in serves the title of the last
    // SetDvdParam to whoever opens next, and opens each source in a child process forked from this one,
    // which must not happen while the player's threads run. The title plays on where it was afterwards.
    resumeOpened_ = host_->Opened();
    // Anything but playing counts as paused, and a negative position as 0.
    resumePaused_ = host_->Transport() != TPlayerHost::htPlaying;
    resumePosition_ = std::max<int64_t>(host_->Position(), 0);
    if (resumeOpened_) {
        host_->Stop(true);
        opened_ = false;
        imgbtnPlay->setEnabled(false);
        imgbtnpause->setEnabled(false);
    }
    // The row's source is read here on the main thread and copied into the worker.
    const TRowCropSource source = RowCropSource(*rows_.Record(row_), driveRoot_);
    // The worker only detects and posts; the post is keyed by &detector_, so closeDuties can
    // cancel one still pending.
    detector_ = std::thread([this, source, byUser] {
        const TCropDetection detection = DetectCrop(source.Source, source.TitleKey);
        // Keyed apart from the pictures, whose newer posts replace older ones.
        PostMainThreadCall(&detector_, [this, detection, byUser] { detected(detection, byUser); });
    });
}

void TfrmCrop::detected(const TCropDetection& detection, bool byUser) {
    // The worker has posted and is ending, so the join waits only for its last steps.
    if (detector_.joinable()) detector_.join();
    if (closed_) return;
    // At show the title opens now; after a Detect it plays on as it was.
    if (resumeOpened_)
        showSource(resumePaused_, resumePosition_);
    else
        showSource(false, 0);
    // Without an opened title with a picture size, Detect stays disabled and the result is
    // dropped.
    if (!opened_ || sourceWidth_ <= 0) return;
    btnDetect->setEnabled(true);
    if (!detection.Ok) {
        // A failure is reported only for the user's own Detect.
        if (byUser) ShowMessage("Warning", "The black bars cannot be found: " + detection.ErrorText);
        return;
    }
    // At show, margins the user has set meanwhile stay.
    const bool untouched =
        spedUp->value() == 0 && spedLeft->value() == 0 && spedDown->value() == 0 && spedRight->value() == 0;
    const TCropMargins& m = detection.Margins;
    if (byUser || untouched) setMargins(m.Top, m.Left, m.Bottom, m.Right);
}

void TfrmCrop::btnOkClick() {
    // Without an opened source the margins are not this row's: the row stays as it is.
    if (opened_ && row_ >= 0 && row_ < rows_.Count() && sourceWidth_ > 0 && sourceHeight_ > 0) {
        TlvFilesRecord& record = *rows_.Record(row_);
        // The edit rectangle is kept in preview pixels and the crop in title pixels, rounded down
        // to even: 7 is stored as 6.
        record.CropEditTop = previewMargin(meUp);
        record.CropEditLeft = previewMargin(meLeft);
        record.CropEditBottom = previewMargin(meDown);
        record.CropEditRight = previewMargin(meRight);
        record.CropTop = 2 * (spedUp->value() / 2);
        record.CropBottom = 2 * (spedDown->value() / 2);
        record.CropLeft = 2 * (spedLeft->value() / 2);
        record.CropRight = 2 * (spedRight->value() / 2);
        // Only the two offered modes are written; otherwise the row's mode stays.
        if (cmbZoom->currentIndex() == 0 || cmbZoom->currentIndex() == 1)
            record.ZoomMode = zoomModes[cmbZoom->currentIndex()];
    }
    accept();
}

void TfrmCrop::btnCancelClick() {
    reject();
}

// Ok and Cancel both end here, so the player and thread stop before the dialog closes.
void TfrmCrop::done(int result) {
    closeDuties();
    QDialog::done(result);
}

void TfrmCrop::closeDuties() {
    // Runs once. The join comes first, so any post from the worker already exists when it is
    // cancelled; the join waits for DetectCrop to return, and closed_ makes any later detected
    // call do nothing.
    if (closed_) return;
    closed_ = true;
    if (detector_.joinable()) detector_.join();
    host_->Stop(true);
    host_->Close();
    CancelMainThreadCalls(&detector_);
}
