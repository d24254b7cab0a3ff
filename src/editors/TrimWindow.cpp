/*
 * A dialog for choosing a start and an end within the selected row's title. On show it opens the
 * title in a player host and fills the fields from the row, and the host's open, position and end
 * callbacks drive the labels and the seek bar. Set Start and Set End take the player's current
 * position, and Ok writes the start and trim length back to the row and its column. While the
 * dialog is shown, an application-wide event filter watches left-button presses and releases over
 * the bar. During a drag, position reports leave the thumb alone, and a seek follows the release.
 */
#include "TrimWindow.h"

#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "PlayerHost.h"
#include "RowSource.h"
#include "SkinButton.h"
#include "SourceRows.h"
#include "SourceNameText.h"
#include "TrackBar.h"
#include "VideoPanel.h"
#include "WidgetPlacing.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Names longer than 50 characters are cut to 50, then ".." and the extension.
constexpr int captionNameLength = 50;
// After a seek, seekDragging_ stays set this long, so position reports arriving in the meantime do
// not move the thumb.
constexpr int seekSettleMs = 300;
// Lengths closer than this to nothing or to the whole source count as the whole source.
constexpr int64_t wholeSourceMargin = 1000;
constexpr int64_t microsecondsPerSecond = 1000000;

const TSkinButtonSpec<TfrmTrim> buttonSpecs[] = {
    {&TfrmTrim::imgbtnPlay, {"imgbtnPlay", "", {8, 322, 39, 25}, "imgbtnPlay.png", "preview", "Play"}},
    {&TfrmTrim::imgbtnpause, {"imgbtnpause", "", {50, 322, 39, 25}, "imgbtnPause.png", "preview", "Pause"}},
};

// Times are microseconds throughout the dialog.
QString timeText(int64_t microseconds) {
    return QString::fromStdString(FormatMicroseconds(microseconds));
}

} // namespace

TfrmTrim::TfrmTrim(TSourceRows& rows, std::function<std::string()> driveRoot, QWidget* parent)
    : QDialog(parent), rows_(rows), driveRoot_(std::move(driveRoot)) {
    setObjectName(QStringLiteral("frmTrim"));
    setWindowTitle(QStringLiteral("Trim"));
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
    // The host is created after the controls because it is given imgPreview.
    host_ = std::make_unique<TPlayerHost>(imgPreview);
    std::string error;
    host_->LoadLibraries(error); // said when a title is to be played
    // The two int arguments of the open callback are ignored.
    host_->OnFileOpen = [this](int64_t duration, int, int) { VUZivozoFileOpen(duration); };
    host_->OnPosition = [this](int64_t position) { VUZivozoPosition(position); };
    host_->OnState = [this](TPlayState state) { VUZivozoState(state); };
}

TfrmTrim::~TfrmTrim() {
    // Removed here as well, for a dialog destroyed while shown; removing a filter that is not
    // installed does nothing.
    qApp->removeEventFilter(this);
}

TVUZivozo& TfrmTrim::VUZivozo() const {
    return host_->Player();
}

void TfrmTrim::createControls() {
    imgPreview = place(new TVideoPanel(this), "imgPreview", {8, 8, 564, 275});
    MakeSkinButtons(this, this, buttonSpecs);
    lblPTS = place(new QLabel(QStringLiteral("Play Time"), this), "lblPTS", {100, 326, 220, 18});
    lblLength = place(new QLabel(QStringLiteral("Length"), this), "lblLength", {330, 326, 242, 18});
    lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trcPreview = place(new TTrackBar(this), "trcPreview", {6, 288, 568, 30});

    edtStart = place(new QLineEdit(this), "edtStart", {8, 358, 104, 24});
    btnSetStart =
        place(new QPushButton(QStringLiteral("<- &Set Start"), this), "btnSetStart", {118, 356, 104, 28});
    btnSetEnd = place(new QPushButton(QStringLiteral("Set &End ->"), this), "btnSetEnd", {358, 356, 104, 28});
    edtTrimLength = place(new QLineEdit(this), "edtTrimLength", {468, 358, 104, 24});
    // Both fields are read-only: times enter only through Set Start, Set End and Reset.
    for (QLineEdit* edit : {edtStart, edtTrimLength})
        edit->setReadOnly(true);
    btnDefault = place(new QPushButton(QStringLiteral("&Reset"), this), "btnDefault", {8, 394, 82, 28});
    btnHelp = place(new QPushButton(QStringLiteral("&Help"), this), "btnHelp", {314, 394, 82, 28});
    btnOk = place(new QPushButton(QStringLiteral("Ok"), this), "btnOk", {402, 394, 82, 28});
    btnCancel = place(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel", {490, 394, 82, 28});

    connect(imgbtnPlay, &QToolButton::clicked, this, [this] { imgbtnPlayClick(); });
    connect(imgbtnpause, &QToolButton::clicked, this, [this] { imgbtnpauseClick(); });
    connect(btnSetStart, &QPushButton::clicked, this, [this] { btnSetStartClick(); });
    connect(btnSetEnd, &QPushButton::clicked, this, [this] { btnSetEndClick(); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (GlobalObject) OpenOrTell(GlobalObject->HelpUrl());
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmTrim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // does not reopen the source; only a show by the program does.
    if (event->spontaneous()) return;
    qApp->installEventFilter(this);
    FormShow();
}

void TfrmTrim::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    // Only a hide by the program removes the filter and closes the player.
    qApp->removeEventFilter(this);
    host_->Close();
}

bool TfrmTrim::openSource() {
    // Cleared first, so a failed open leaves Ok writing nothing to the row.
    opened_ = false;
    row_ = rows_.Selected();
    // With no selected row nothing is opened and no warning is shown.
    if (row_ < 0) return false;
    std::string error;
    // The drive root is asked for on each open.
    opened_ = OpenRowSource(*host_, *rows_.Record(row_), driveRoot_(), error);
    if (!opened_) ShowMessage("Warning", SourceFailureText(error));
    return opened_;
}

void TfrmTrim::FormShow() {
    lblPTS->clear();
    lblLength->clear();
    if (!openSource()) {
        // Nothing of an earlier use stays on show.
        setWindowTitle(QStringLiteral("Trim"));
        edtStart->clear();
        edtTrimLength->clear();
        trcPreview->SetSelection(0, 0);
        trcPreview->setValue(0);
        for (QWidget* control : std::initializer_list<QWidget*>{imgbtnPlay, imgbtnpause, trcPreview,
                                                                btnSetStart, btnSetEnd, btnDefault})
            control->setEnabled(false);
        return;
    }
    for (QWidget* control : std::initializer_list<QWidget*>{trcPreview, btnSetStart, btnSetEnd, btnDefault})
        control->setEnabled(true);
    const TlvFilesRecord& record = *rows_.Record(row_);
    setWindowTitle(SourceCaption(QStringLiteral("Trim"), QString::fromStdString(record.SourceName),
                                 captionNameLength, captionNameLength));
    // A negative stored start leaves trimStart_ as it stands; a trim length of zero or less means
    // up to sourceDuration_ as last reported.
    if (record.StartTime >= 0) trimStart_ = record.StartTime;
    trimEnd_ = record.TrimLength > 0 ? record.StartTime + record.TrimLength : sourceDuration_;
    // The title is opened playing, so Pause is the button offered.
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
    edtStart->setText(timeText(trimStart_));
    edtTrimLength->setText(timeText(trimEnd_));
    trcPreview->SetSelection(barPositionOf(trimStart_), barPositionOf(trimEnd_));
}

int TfrmTrim::barPositionOf(int64_t time) const {
    if (sourceDuration_ <= 0) return 0;
    // Scales a time onto the bar's range: with maximum 568 and a 60 s duration, 15 s gives 142.
    // The product is taken in 64 bits before dividing.
    return static_cast<int>(trcPreview->maximum() * time / sourceDuration_);
}

void TfrmTrim::VUZivozoFileOpen(int64_t duration) {
    sourceDuration_ = duration;
    edtStart->setText(QStringLiteral("0"));
    edtTrimLength->setText(QStringLiteral("0"));
    trimStart_ = 0;
    trimEnd_ = 0;
    lblLength->setText(QStringLiteral("Duration:    ") + timeText(duration));
    lblPTS->setText(QStringLiteral("0.0"));
    trcPreview->setTickInterval(1);
    trcPreview->setTickPosition(QSlider::NoTicks);
    // The bar gets one step per pixel of its width.
    trcPreview->setRange(0, trcPreview->width());
    trcPreview->SetSelection(0, 0);
    trcPreview->SetThumbVisible(sourceDuration_ > 0);
    seekDragging_ = true;
    trcPreview->setValue(0);
    seekDragging_ = false;
}

void TfrmTrim::VUZivozoPosition(int64_t position) {
    lblPTS->setText(QStringLiteral("Time:    ") + timeText(position));
    // While the bar is dragged, or a seek is settling, the thumb stays where the user put it.
    if (!seekDragging_) trcPreview->setValue(barPositionOf(position));
}

void TfrmTrim::VUZivozoState(TPlayState state) {
    // Only the end of the title is handled; Play is offered again, and the bar stays disabled
    // until Play is pressed.
    if (state != psEnd) return;
    // The host has rewound the title and paused it.
    trcPreview->setValue(0);
    imgbtnPlay->setEnabled(true);
    imgbtnpause->setEnabled(false);
    trcPreview->setEnabled(false);
    lblPTS->setText(QStringLiteral("Time:    ") + timeText(0));
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter sees mouse events for every widget in the application, so it catches presses on
    // the bar before the bar handles them.
    if (watched->isWidgetType() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press or release that travels up to the parents is seen once.
        const std::pair<int, quint64> stamp(type, mouse->timestamp());
        // Mapping the global position onto the bar makes the test work whichever widget received
        // the event.
        const QPoint onBar = trcPreview->mapFromGlobal(mouse->globalPosition().toPoint());
        if (stamp != lastMouse_ && mouse->button() == Qt::LeftButton && trcPreview->rect().contains(onBar)) {
            lastMouse_ = stamp;
            if (type == QEvent::MouseButtonPress)
                seekDragging_ = true;
            else
                QTimer::singleShot(0, this, [this] { seekBarReleased(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTrim::seekBarReleased() {
    // The bar has taken the release: seek to where its thumb stands now.
    host_->SeekToBar(trcPreview->value(), trcPreview->maximum());
    QTimer::singleShot(seekSettleMs, this, [this] { seekDragging_ = false; });
}

void TfrmTrim::imgbtnPlayClick() {
    host_->Play();
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
    trcPreview->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
    host_->Pause();
    imgbtnpause->setEnabled(false);
    imgbtnPlay->setEnabled(true);
}

void TfrmTrim::btnSetStartClick() {
    const int64_t position = VUZivozo().CurrentPosition();
    // A position of 0 or less is ignored, so this button cannot set a start at the very beginning;
    // Reset does that.
    if (position <= 0) return;
    // An end of 0 means no end yet, and then any start is allowed.
    if (trimEnd_ > 0 && position >= trimEnd_) {
        ShowMessage("Warning", "The start cannot be set at " + FormatMicroseconds(position) +
                                   ": it must come before the end, " + FormatMicroseconds(trimEnd_) +
                                   ". Set a later end first.");
        return;
    }
    trimStart_ = position;
    edtStart->setText(timeText(position));
    // Only the start of the bar's selection moves, and the end keeps its bar position.
    trcPreview->SetSelection(barPositionOf(position), trcPreview->SelEnd());
}

void TfrmTrim::btnSetEndClick() {
    const int64_t position = VUZivozo().CurrentPosition();
    if (position <= 0) return;
    // With a start of 0, any position after it is accepted.
    if (position <= trimStart_) {
        ShowMessage("Warning", "The end cannot be set at " + FormatMicroseconds(position) +
                                   ": it must come after the start, " + FormatMicroseconds(trimStart_) +
                                   ". Play on past the start, or set an earlier start first.");
        return;
    }
    trimEnd_ = position;
    edtTrimLength->setText(timeText(position));
    trcPreview->SetSelection(trcPreview->SelStart(), barPositionOf(position));
}

void TfrmTrim::btnDefaultClick() {
    trimStart_ = 0;
    // Reset selects the whole title, from 0 to the duration.
    trimEnd_ = sourceDuration_;
    edtStart->setText(timeText(0));
    edtTrimLength->setText(timeText(sourceDuration_));
    trcPreview->SetSelection(0, trcPreview->maximum());
}

void TfrmTrim::btnOkClick() {
    // Without an opened source the dialog holds nothing of this row: the row stays as it is.
    if (opened_ && row_ >= 0 && row_ < rows_.Count()) {
        TlvFilesRecord& record = *rows_.Record(row_);
        // With no known duration the trim is cleared.
        if (sourceDuration_ <= 0) {
            record.StartTime = 0;
            record.TrimLength = 0;
            // The column shows the whole title again, not the length of an earlier trim.
            rows_.SetText(row_, TSourceRows::lcTrimLength, "   " + FormatSeconds(record.TitleSeconds));
        } else {
            // What is stored is what the column shows: a start within the title and an end after it (the
            // title's end when the end is missing, beyond the title or not after the start).
            const int64_t start = trimStart_ > 0 && trimStart_ < sourceDuration_ ? trimStart_ : 0;
            // With a 60 s title, a start of 10 s and an end of 70 s give end 60 s and length 50 s;
            // an end of 5 s, not after the start, also gives 60 s.
            const int64_t end = trimEnd_ > start && trimEnd_ <= sourceDuration_ ? trimEnd_ : sourceDuration_;
            const int64_t length = end - start;
            record.StartTime = start;
            // An end within a millisecond of the title's end means up to the end.
            record.TrimLength = sourceDuration_ - end < wholeSourceMargin ? 0 : length;
            // The column shows whole seconds, truncated: a length of 49.9 s shows 49.
            rows_.SetText(row_, TSourceRows::lcTrimLength,
                          "   " + FormatSeconds(length / microsecondsPerSecond));
        }
    }
    // Ok accepts the dialog whether or not anything was written.
    accept();
}

void TfrmTrim::btnCancelClick() {
    reject();
}
