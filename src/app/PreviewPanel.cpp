/*
 * Plays the selected source row in a video area, with play, pause, stop, chapter, snapshot and
 * mute buttons, a seek bar, a volume bar and two time labels. The constructor builds the player
 * host on the video panel and routes button clicks and the host's open, position and end reports
 * to handlers here. Playback state lives in stopped_ and paused_, in previewRow_ and
 * previewStreams_ (which row and streams are playing), in duration_ and in dragging_; setState
 * keeps the buttons in step with it. Volume and mute are read from the user settings when the
 * panel is shown and written back whenever they change.
 */
#include "PreviewPanel.h"

#include "AVProbe.h"
#include "ErrorReport.h"
#include "FFmpegUtils.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "LvFilesRecord.h"
#include "PlayerHost.h"
#include "RowSource.h"
#include "Settings.h"
#include "Skin.h"
#include "SkinButton.h"
#include "SkinColors.h"
#include "SnapshotFiles.h"
#include "SourceList.h"
#include "Tracker2.h"
#include "VideoPanel.h"
#include "WidgetPlacing.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A stored volume outside the slider's range.
constexpr int volumeFallback = 64;
// After a seek the position reports stay ignored a while, so the thumb does not jump back before the
// player reached the new place.
constexpr int seekSettleMs = 300;
// at() subtracts this corner, so places written in main-window coordinates become panel-local:
// with an Area starting at (500, 120), say, at(514, 432, 39, 25) lands at (14, 312).
constexpr QPoint origin = TPreviewPanel::Area.topLeft();
const QString zeroTime = QString::fromStdString(FormatSeconds(0));

// A place in main-window coordinates, inside the panel.
constexpr QRect at(int left, int top, int width, int height) {
    return QRect(left - origin.x(), top - origin.y(), width, height);
}

// Each entry pairs the member that receives a button with the button's name, place, picture and
// text; MakeSkinButtons in createControls creates all of them.
const TSkinButtonSpec<TPreviewPanel> buttonSpecs[] = {
    {&TPreviewPanel::imgbtnPrevious,
     {"imgbtnPrevious", "", at(514, 432, 39, 25), "imgbtnPrevious.png", "preview", "Previous"}},
    {&TPreviewPanel::imgbtnPlay,
     {"imgbtnPlay", "", at(553, 432, 39, 25), "imgbtnPlay.png", "preview", "Play"}},
    {&TPreviewPanel::imgbtnPause,
     {"imgbtnPause", "", at(592, 432, 39, 25), "imgbtnPause.png", "preview", "Pause"}},
    {&TPreviewPanel::imgbtnStop,
     {"imgbtnStop", "", at(631, 432, 39, 25), "imgbtnStop.png", "preview", "Stop"}},
    {&TPreviewPanel::imgbtnNext,
     {"imgbtnNext", "", at(670, 432, 39, 25), "imgbtnNext.png", "preview", "Next"}},
    {&TPreviewPanel::imgbtnSnap,
     {"imgbtnSnap", "", at(719, 432, 35, 24), "imgbtnSnap.png", "preview", "Snapshot"}},
    {&TPreviewPanel::imgbtnMute, {"imgbtnMute", "", at(782, 434, 24, 21), "mute0.png", "preview", "Mute"}},
};

// Rounds to the nearest whole second: 2,500,000 becomes 3 and 1,499,999 becomes 1.
QString secondsText(int64_t microseconds) {
    return QString::fromStdString(FormatSeconds(std::llround(microseconds / 1000000.0)));
}

// The move handler ignores its button argument and asks the application which buttons are down
// instead.
bool primaryButtonHeld() {
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

} // namespace

// pan1, host_ and VUZivozo are each built from the one before, so they have to stay declared in
// that order.
TPreviewPanel::TPreviewPanel(QWidget* parent)
    : QWidget(parent), pan1(named(new TVideoPanel(this), "pan1")), host_(std::make_unique<TPlayerHost>(pan1)),
      VUZivozo(host_->Player()) {
    setObjectName(QStringLiteral("PreviewPanel"));
    setGeometry(Area);
    createControls();
    auto onClick = [this](QToolButton* button, std::function<void()> handler) {
        connect(button, &QToolButton::clicked, this, Guarded(std::move(handler)));
    };
    onClick(imgbtnPlay, [this] { imgbtnPlayClick(); });
    onClick(imgbtnPause, [this] { imgbtnPauseClick(); });
    onClick(imgbtnStop, [this] { imgbtnStopClick(); });
    onClick(imgbtnPrevious, [this] { imgbtnPreviousClick(); });
    onClick(imgbtnNext, [this] { imgbtnNextClick(); });
    onClick(imgbtnSnap, [this] { imgbtnSnapClick(); });
    onClick(imgbtnMute, [this] { imgbtnMuteClick(); });

    host_->OnFileOpen = [this](int64_t duration, int width, int height) {
        VUZivozoFileOpen(duration, width, height);
    };
    // Position and end reports run under Guarded at once, the same way the button handlers do.
    host_->OnPosition = [this](int64_t pts) { Guarded([&] { VUZivozoPosition(pts); })(); };
    host_->OnEnd = [this] { Guarded([&] { VUZivozoEnd(); })(); };
}

TPreviewPanel::~TPreviewPanel() = default;

void TPreviewPanel::createControls() {
    MakeSkinButtons(this, this, buttonSpecs);
    imgbtnMute->setProperty("tag", 0);

    pan1->setGeometry(at(516, 134, 370, 240));
    // Space plays and pauses while the keyboard is in the panel (a click on the picture puts it there).
    pan1->setFocusPolicy(Qt::StrongFocus);
    // WidgetWithChildrenShortcut makes Space act only while focus is inside the panel, so Space
    // keeps its usual meaning in the source list and the edit fields.
    auto* playPause =
        new QShortcut(QKeySequence(Qt::Key_Space), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    playPause->setObjectName(QStringLiteral("scPlayPause"));
    connect(playPause, &QShortcut::activated, this, Guarded([this] { PlayPause(); }));
    // Child of the video area and hidden; imgbtnSnapClick fills it with the snapshot.
    imgPreview = named(new QLabel(pan1), "imgPreview");
    imgPreview->hide();

    // "0:00:02 / 0:00:06": the position right-aligned, the slash between, as far from either.
    lblTime = named(new QLabel(zeroTime, this), "lblTime");
    lblTime->setGeometry(at(786, 382, 54, 16));
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTime->setContentsMargins(0, 0, 6, 0);
    lblPTS = named(new QLabel(zeroTime, this), "lblPTS");
    lblPTS->setGeometry(at(842, 382, 54, 16));
    lblPTS->setContentsMargins(4, 0, 0, 0);
    auto* slash = named(new QLabel(QStringLiteral("/"), this), "lblTimeSeparator");
    slash->setGeometry(at(836, 382, 8, 16));
    slash->setAlignment(Qt::AlignCenter);

    trcPreview = named(new TTrackBar2(this), "trcPreview");
    trcPreview->setGeometry(at(514, 400, 380, 20));
    // The last argument (15) is the room the thumb takes up, which the move handler subtracts from
    // the width.
    configureTrackBar(trcPreview, 12, QColor(128, 128, 0), 15, QStringLiteral("imgPreviewTrack.png"), {1, 2},
                      15);
    trcPreview->SetLargeChange(1);
    // While dragging_ is set, position reports stop moving the thumb.
    trcPreview->OnMouseDown = [this](TTrackBar2*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton) dragging_ = true;
    };
    trcPreview->OnMouseUp = [this](TTrackBar2*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button != Qt::LeftButton || !dragging_) return;
        Guarded([this] {
            // Maps the thumb to time: after an open Max equals the bar's width, so with Max 380,
            // the thumb at 190 and a duration of 6,000,000 µs, the seek goes to 3,000,000. The max
            // of 1 prevents a division by zero.
            const int max = std::max(trcPreview->Max(), 1);
            host_->Seek(std::llround(static_cast<double>(trcPreview->PositionL()) / max * duration_));
        })();
        // dragging_ stays set for seekSettleMs after the release, so stale reports cannot pull the
        // thumb back.
        QTimer::singleShot(seekSettleMs, this, [this] { dragging_ = false; });
    };

    trcVolume = named(new TTrackBar2(this), "trcVolume");
    trcVolume->setGeometry(at(815, 435, 83, 20));
    configureTrackBar(trcVolume, 7, QColor(24, 52, 91), 23, QStringLiteral("imgVolumeTrack.png"), {1, 4}, 20);
    trcVolume->SetMax(VolumeMaximum);
    // A volume change goes to the player and to the settings; FormShow detaches this handler while
    // it restores the stored value.
    trcVolume->OnChange = [this](TTrackBar2*) { Guarded([this] { trcVolumeChange(); })(); };
}

void TPreviewPanel::configureTrackBar(TTrackBar2* bar, int trackSize, const QColor& tickColor, int thumbSize,
                                      const QString& trackPicture, QPoint trackAt, int thumbRoom) {
    bar->SetTrackSize(trackSize);
    bar->SetTrackStyle(trUserDrawn);
    bar->SetTrackColor(palette().color(QPalette::Window));
    bar->SetTickSize(3);
    bar->SetTickStyle(tiUserDrawn);
    bar->SetTickColor(tickColor);
    bar->SetTickOrientation(toTopLeft);
    bar->SetThumbSize(thumbSize);
    bar->SetThumbStyle(tsUserDrawn);
    bar->SetThumbColor(QColor(166, 202, 240));
    bar->setCursor(Qt::PointingHandCursor);
    // The groove picture on the panel's colour, filled up to the thumb.
    bar->OnDrawTrack = [bar, trackPicture, trackAt](TTrackBar2*, QPainter& canvas) {
        // Fills the inner groove (the picture shrunk by 1 px on each side) as done up to the thumb
        // centre and as rest after it, then draws the groove picture on top. The split is clamped
        // to [left, right+1]: with left 2, right 70 and a thumb centre of 100, the split becomes
        // 71, so done covers 2..70 and the rest rectangle is empty.
        canvas.fillRect(bar->rect(), SkinColors::WindowBack);
        const QPixmap groove = Skin().Picture(trackPicture);
        const QRect inner = QRect(trackAt, groove.size()).adjusted(1, 1, -1, -1);
        const int split = std::clamp(bar->ThumbCentre(bar->PositionL()), inner.left(), inner.right() + 1);
        canvas.fillRect(QRect(inner.topLeft(), QPoint(split - 1, inner.bottom())), SkinColors::TrackDone);
        canvas.fillRect(QRect(QPoint(split, inner.top()), inner.bottomRight()), SkinColors::TrackRest);
        canvas.drawPixmap(trackAt, groove);
    };
    bar->OnDrawThumb = [bar](TTrackBar2*, QPainter& canvas, int32_t x, int32_t y) {
        // Centres the thumb picture in the ThumbSize square at (x, y).
        const QPixmap thumb = Skin().Picture(QStringLiteral("imglistpreViewTrack0.png"));
        canvas.drawPixmap(x + (bar->ThumbSize() - thumb.width()) / 2,
                          y + (bar->ThumbSize() - thumb.height()) / 2, thumb);
    };
    // Dragging with the primary button held puts the thumb under the pointer.
    bar->OnMouseMove = [this, bar, thumbRoom](TTrackBar2*, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                              int) {
        // A bar no wider than its thumb room would divide by zero or by a negative number.
        if (!primaryButtonHeld() || bar->width() <= thumbRoom) return;
        // Scales x over the width left after the thumb room: a width of 380, a room of 15 and Max
        // 380 turn x = 73 into 73 / 365 * 380 = 76.
        const int position =
            static_cast<int>(std::lround(static_cast<double>(x) / (bar->width() - thumbRoom) * bar->Max()));
        // The seek bar goes through setSeekPosition so that its fill repaints with the thumb.
        if (bar == trcPreview)
            setSeekPosition(position);
        else
            bar->SetPositionL(position);
        bar->Invalidate();
        bar->update();
    };
}

// Returns false after logging the host's error text.
bool TPreviewPanel::LoadPlayerLibraries() {
    std::string error;
    if (host_->LoadLibraries(error)) return true;
    log(error);
    return false;
}

// Resets to the stopped look and fits the snapshot label to the video area before restoring volume
// and mute.
void TPreviewPanel::FormShow() {
    setStopped();
    imgPreview->setGeometry(0, 0, pan1->width(), pan1->height());
    imgPreview->hide();
    const TIniFile settings = UserSettings();
    const int volume = settings.ReadInteger(SettingsKey::Section, SettingsKey::Volume, VolumeFresh);
    {
        // Showing stores nothing.
        const TTrackBarNotifyEvent onChange = std::exchange(trcVolume->OnChange, nullptr);
        // A stored volume below 0 or above VolumeMaximum becomes volumeFallback.
        trcVolume->SetPositionL(volume >= 0 && volume <= VolumeMaximum ? volume : volumeFallback);
        trcVolume->OnChange = onChange;
    }
    // The player gets the value the bar actually holds, after the range check.
    host_->SetVolume(trcVolume->PositionL());
    // Only a stored 1 means muted; any other number reads as unmuted.
    setMuteTag(settings.ReadInteger(SettingsKey::Section, SettingsKey::Mute, 0) == 1 ? 1 : 0);
    host_->SetMute(imgbtnMute->property("tag").toInt() == 1);
}

void TPreviewPanel::log(const std::string& text) {
    if (AddToLog) AddToLog(text);
}

// Play is enabled unless playing, Pause only while playing, and the other buttons whenever not
// stopped. The seek bar is disabled when stopped and enabled when playing; a pause leaves it as it
// was.
void TPreviewPanel::setState(bool stopped, bool paused) {
    stopped_ = stopped;
    paused_ = paused;
    const bool playing = !stopped && !paused;
    imgbtnPlay->setEnabled(!playing);
    imgbtnPause->setEnabled(playing);
    for (QToolButton* button : {imgbtnStop, imgbtnSnap, imgbtnPrevious, imgbtnNext})
        button->setEnabled(!stopped);
    if (stopped)
        trcPreview->setEnabled(false);
    else if (playing)
        trcPreview->setEnabled(true);
}

void TPreviewPanel::setStopped() {
    setSeekPosition(0);
    setState(true, false);
    lblTime->setText(zeroTime);
    lblPTS->setText(zeroTime);
}

void TPreviewPanel::setSeekPosition(int position) {
    trcPreview->SetPositionL(position);
    trcPreview->Invalidate(); // the fill follows the thumb
    trcPreview->update();
}

// Title, audio and subtitle stream ids; a selection counts as the one playing only when this tuple
// matches previewStreams_.
std::tuple<int, int, int> TPreviewPanel::streamsOf(const TlvFilesRecord& record) {
    return {record.TitleIndex, record.AudioStreamId, record.SubtitleStreamId};
}

void TPreviewPanel::imgbtnPlayClick() {
    // Paused on what is selected: go on. Anything else plays the selected row from its start.
    const int selected = Sources ? Sources->Rows().Selected() : -1;
    const TlvFilesRecord* record = Sources ? Sources->Rows().Record(selected) : nullptr;
    // Resume only applies when the selected row and its streams are the paused ones; a changed
    // track or row reopens from the start.
    if (paused_ && record && selected == previewRow_ && streamsOf(*record) == previewStreams_) {
        setState(false, false);
        host_->Play();
        return;
    }
    std::string error;
    // The libraries are checked before the empty-list case, so a missing library is reported even
    // when there is nothing to play.
    if (!host_->LoadLibraries(error)) {
        log(error);
        ShowMessage("Warning", error);
        return;
    }
    // An empty list offers the disc menu instead of playing.
    if (!Sources || Sources->Rows().Count() == 0) {
        if (OpenDiscMenu) OpenDiscMenu();
        return;
    }
    // With rows but no selection, the first row is selected, the list takes focus and row 0 plays.
    if (selected < 0) {
        Sources->Rows().Select(0);
        Sources->setFocus();
        playRow(0);
        return;
    }
    playRow(selected);
}

void TPreviewPanel::playRow(int row) {
    const TlvFilesRecord* record = Sources->Rows().Record(row);
    if (!record) return;
    // All buttons stay disabled while the source opens; setState or setStopped re-enables them
    // afterwards.
    for (QToolButton* button : {imgbtnPlay, imgbtnPause, imgbtnStop, imgbtnSnap, imgbtnPrevious, imgbtnNext})
        button->setEnabled(false);
    // Another title replaces the one playing.
    if (!stopped_) host_->Stop(true);
    // Snapshots take the shape the title set states.
    shownAspect_ = record->Title.WideScreen == 1 ? 16.0 / 9 : 4.0 / 3;
    std::string error;
    // Without a DriveRoot callback an empty root is passed.
    if (!OpenRowSource(*host_, *record, DriveRoot ? DriveRoot() : std::string(), error)) {
        // Said instead of a panel that stays black; the buttons return to the stopped state.
        log(error);
        setStopped();
        pan1->Clear();
        ShowMessage("Warning", error);
        return;
    }
    // previewRow_ and previewStreams_ change only after a successful open, so a failed open keeps
    // the old values.
    previewRow_ = row;
    previewStreams_ = streamsOf(*record);
    setState(false, false);
}

// While playing or paused, selecting another row or other streams switches playback to it; when
// stopped, selection changes are ignored.
void TPreviewPanel::RowChanged() {
    if (stopped_ || !Sources) return;
    const int selected = Sources->Rows().Selected();
    const TlvFilesRecord* record = Sources->Rows().Record(selected);
    if (!record || (selected == previewRow_ && streamsOf(*record) == previewStreams_)) return;
    playRow(selected);
}

// Keeps previewRow_ on the same record: removing that row stops playback and clears it to -1, and
// removing an earlier one shifts it down, so preview row 3 becomes 2 after row 1 goes.
void TPreviewPanel::RowRemoved(int row) {
    if (row == previewRow_) {
        if (!stopped_) Stop();
        previewRow_ = -1;
    } else if (row < previewRow_) {
        --previewRow_;
    }
}

// Space's handler: stopped or paused plays (with imgbtnPlayClick's resume rules), playing pauses.
void TPreviewPanel::PlayPause() {
    if (stopped_ || paused_)
        imgbtnPlayClick();
    else
        imgbtnPauseClick();
}

void TPreviewPanel::imgbtnPauseClick() {
    if (paused_ || stopped_) return;
    host_->Pause();
    setState(false, true);
}

void TPreviewPanel::imgbtnStopClick() {
    if (stopped_) return;
    Stop();
}

void TPreviewPanel::imgbtnPreviousClick() {
    if (!stopped_) host_->PreviousChapter();
}

void TPreviewPanel::imgbtnNextClick() {
    if (!stopped_) host_->NextChapter();
}

void TPreviewPanel::Stop() {
    // Also after the end of a title, when the source stays open and paused behind the stopped state.
    host_->Stop(true);
    setStopped();
}

void TPreviewPanel::CloseDuty() {
    host_->Close();
}

// Duration is in microseconds; Max is set to the bar's pixel width, so one step is one pixel.
void TPreviewPanel::VUZivozoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight) {
    log(VUZivozo.AVProbe().GetFileInfoText());
    log(UserFormatText("duration: %f, frame size: %dx%d", ADuration / 1000000.0, AFrameWidth, AFrameHeight));
    duration_ = ADuration;
    lblPTS->setText(secondsText(ADuration));
    trcPreview->SetMax(trcPreview->width());
    dragging_ = true;
    setSeekPosition(0);
    dragging_ = false;
}

// The time label always follows the report, but the thumb only does when no drag is active and the
// duration is known. With Max 380, pts 3,000,000 and duration 6,000,000, the thumb goes to 190;
// the product is taken in 64 bits.
void TPreviewPanel::VUZivozoPosition(int64_t APTS) {
    lblTime->setText(secondsText(APTS));
    if (dragging_ || duration_ <= 0) return;
    setSeekPosition(static_cast<int>(static_cast<int64_t>(trcPreview->Max()) * APTS / duration_));
}

void TPreviewPanel::VUZivozoEnd() {
    // The host keeps the source open, paused at its start; the next Play opens it anew.
    setStopped();
}

void TPreviewPanel::trcVolumeChange() {
    host_->SetVolume(trcVolume->PositionL());
    UserSettings().WriteInteger(SettingsKey::Section, SettingsKey::Volume, trcVolume->PositionL());
}

// Tag 1 means muted and 0 means not; the icon follows the tag.
void TPreviewPanel::setMuteTag(int tag) {
    imgbtnMute->setProperty("tag", tag);
    imgbtnMute->setIcon(Skin().Icon(tag == 1 ? QStringLiteral("mute1.png") : QStringLiteral("mute0.png")));
}

void TPreviewPanel::imgbtnMuteClick() {
    // Flips the tag, so any value other than 1 becomes muted.
    const int tag = imgbtnMute->property("tag").toInt() == 1 ? 0 : 1;
    host_->SetMute(tag == 1);
    setMuteTag(tag);
    UserSettings().WriteInteger(SettingsKey::Section, SettingsKey::Mute, tag);
}

void TPreviewPanel::imgbtnSnapClick() {
    const TBitmap* frame = VUZivozo.CurrentFrame();
    // No frame, or one of zero width, leaves everything as it is.
    if (!frame || frame->Width() == 0) return;
    // The full picture in the shape shown on screen: its height kept, its width the shape's.
    const QImage stored =
        QImage(frame->Bits(), frame->Width(), frame->Height(), frame->Stride(), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    const double aspect = shownAspect_ > 0 ? shownAspect_ : double(frame->Width()) / frame->Height();
    // The width comes from the height times the shape, rounded to an even number: a 720 x 480
    // frame at 16:9 gives 480 * 16 / 9 = 853.3, halved and rounded to 427, doubled to 854; at 4:3
    // it gives 640.
    const int fullWidth = std::max(2, static_cast<int>(std::lround(frame->Height() * aspect / 2)) * 2);
    const QImage full =
        fullWidth == stored.width()
            ? stored
            : stored.scaled(fullWidth, stored.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The small picture: the panel as it shows the picture, bars where the shapes differ.
    QImage small(pan1->size(), QImage::Format_RGB32);
    small.fill(Qt::black);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // An 854 x 480 picture fits the 370 x 240 area as 370 wide by about 208 high, centred with
        // black bars of about 16 rows above and below.
        const QSize fitted = full.size().scaled(small.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(QPoint((small.width() - fitted.width()) / 2, (small.height() - fitted.height()) / 2),
                  fitted),
            full);
    }
    imgPreview->resize(pan1->size());
    imgPreview->setPixmap(QPixmap::fromImage(small));
    TIniFile settings = UserSettings();
    // Both the full and the panel-sized pictures are saved through the user settings, and the
    // folder that SaveSnapshots returns is then opened.
    const std::string folder = SaveSnapshots(full, small, settings);
    OpenFolderOrAddress(folder);
}
