#include "TrimWindow.h"

#include "VideoPanel.h"
#include "FFmpegLoader.h"
#include "InterfaceServices.h"
#include "RowSource.h"
#include "SkinButton.h"
#include "SourceRows.h"
#include "SourceNameText.h"
#include "TrackBar.h"
#include "WidgetPlacing.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int captionNameLength = 50;
constexpr int seekSettleMs = 300;
// Lengths closer than this to nothing or to the whole source count as the whole source.
constexpr int64_t wholeSourceMargin = 1000;
constexpr int64_t microsecondsPerSecond = 1000000;
const QString zeroTime = QStringLiteral("00:00:00");

const TSkinButtonSpec<TfrmTrim> buttonSpecs[] = {
    {&TfrmTrim::imgbtnPlay, {"imgbtnPlay", "", {8, 322, 39, 25}, "imgbtnPlay.png", "preview", "Play"}},
    {&TfrmTrim::imgbtnpause, {"imgbtnpause", "", {50, 322, 39, 25}, "imgbtnPause.png", "preview", "Pause"}},
};

QString timeText(int64_t microseconds) {
    return QString::fromStdString(FormatMicroseconds(microseconds));
}

} // namespace

TfrmTrim::TfrmTrim(TSourceRows& rows, std::function<std::string()> driveRoot, QWidget* parent)
    : QDialog(parent), rows_(rows), driveRoot_(std::move(driveRoot)), player_(std::make_unique<TVUZivozo>()) {
    setObjectName(QStringLiteral("frmTrim"));
    setWindowTitle(QStringLiteral("Trim"));
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
    if (!player_->CodecLibsLoaded()) player_->LoadCodecLibs(DefaultLibraryPath());
    player_->OnFileOpen = [this](TCustomPlayer*, const int64_t duration, const int, const int, int& width,
                                 int& height) { VUZivozoFileOpen(duration, width, height); };
    player_->OnPosition = [this](TCustomPlayer*, const int64_t position) { VUZivozoPosition(position); };
    player_->OnState = [this](TCustomPlayer*, const TPlayState state) { VUZivozoState(state); };
}

TfrmTrim::~TfrmTrim() {
    qApp->removeEventFilter(this);
    player_->OnPosition = nullptr;
    player_->OnState = nullptr;
    player_->Stop(true);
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
    for (QLineEdit* edit : {edtStart, edtTrimLength})
        edit->setReadOnly(true);
    btnDefault = place(new QPushButton(QStringLiteral("&Reset"), this), "btnDefault", {8, 394, 82, 28});
    btnOk = place(new QPushButton(QStringLiteral("Ok"), this), "btnOk", {402, 394, 82, 28});
    btnCancel = place(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel", {490, 394, 82, 28});

    connect(imgbtnPlay, &QToolButton::clicked, this, [this] { imgbtnPlayClick(); });
    connect(imgbtnpause, &QToolButton::clicked, this, [this] { imgbtnpauseClick(); });
    connect(btnSetStart, &QPushButton::clicked, this, [this] { btnSetStartClick(); });
    connect(btnSetEnd, &QPushButton::clicked, this, [this] { btnSetEndClick(); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmTrim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    qApp->installEventFilter(this);
    FormShow();
}

void TfrmTrim::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    qApp->removeEventFilter(this);
    player_->Stop(false);
}

bool TfrmTrim::openSource() {
    opened_ = false;
    row_ = rows_.Selected();
    if (row_ < 0) return false;
    std::string error;
    opened_ = OpenRowSource(*player_, *rows_.Record(row_), driveRoot_(), imgPreview, error);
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
    setWindowTitle(QStringLiteral("Trim   ") + ShortSourceName(QString::fromStdString(record.SourceName),
                                                               captionNameLength, captionNameLength));
    if (record.StartTime >= 0) trimStart_ = record.StartTime;
    trimEnd_ = record.TrimLength > 0 ? record.StartTime + record.TrimLength : sourceDuration_;
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
    edtStart->setText(timeText(trimStart_));
    edtTrimLength->setText(timeText(trimEnd_));
    trcPreview->SetSelection(barPositionOf(trimStart_), barPositionOf(trimEnd_));
}

int TfrmTrim::barPositionOf(int64_t time) const {
    if (sourceDuration_ <= 0) return 0;
    return static_cast<int>(trcPreview->maximum() * time / sourceDuration_);
}

void TfrmTrim::VUZivozoFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
    screenWidth = imgPreview->width();
    screenHeight = imgPreview->height();
    sourceDuration_ = duration;
    edtStart->setText(QStringLiteral("0"));
    edtTrimLength->setText(QStringLiteral("0"));
    trimStart_ = 0;
    trimEnd_ = 0;
    lblLength->setText(QStringLiteral("Duration:    ") + timeText(duration));
    lblPTS->setText(QStringLiteral("0.0"));
    trcPreview->setTickInterval(1);
    trcPreview->setTickPosition(QSlider::NoTicks);
    trcPreview->setRange(0, trcPreview->width());
    trcPreview->SetSelection(0, 0);
    trcPreview->SetThumbVisible(sourceDuration_ > 0);
    seekDragging_ = true;
    trcPreview->setValue(0);
    seekDragging_ = false;
}

void TfrmTrim::VUZivozoPosition(int64_t position) {
    lblPTS->setText(QStringLiteral("Time:    ") + timeText(position));
    if (!seekDragging_) trcPreview->setValue(barPositionOf(position));
}

void TfrmTrim::VUZivozoState(TPlayState state) {
    if (state != psEnd) return;
    trcPreview->setValue(0);
    player_->Seek(4, false, 0);
    player_->Pause();
    imgbtnPlay->setEnabled(true);
    imgbtnpause->setEnabled(false);
    trcPreview->SetSelection(0, 0);
    trcPreview->setEnabled(false);
    lblPTS->setText(zeroTime);
    lblLength->setText(zeroTime);
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched->isWidgetType() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press or release that travels up to the parents is seen once.
        const std::pair<int, quint64> stamp(type, mouse->timestamp());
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
    if (sourceDuration_ > 0 && trcPreview->maximum() > 0)
        player_->Seek(
            0, false,
            static_cast<int64_t>(double(trcPreview->value()) / trcPreview->maximum() * sourceDuration_));
    QTimer::singleShot(seekSettleMs, this, [this] { seekDragging_ = false; });
}

void TfrmTrim::imgbtnPlayClick() {
    player_->Resume();
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
    trcPreview->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
    player_->Pause();
    imgbtnpause->setEnabled(false);
    imgbtnPlay->setEnabled(true);
}

void TfrmTrim::btnSetStartClick() {
    const int64_t position = player_->CurrentPosition();
    if (position <= 0) return;
    trimStart_ = position;
    edtStart->setText(timeText(position));
    trcPreview->SetSelection(trcPreview->value(), trcPreview->SelEnd());
}

void TfrmTrim::btnSetEndClick() {
    const int64_t position = player_->CurrentPosition();
    if (position <= 0) return;
    trimEnd_ = position;
    edtTrimLength->setText(timeText(position));
    trcPreview->SetSelection(trcPreview->SelStart(), trcPreview->value());
}

void TfrmTrim::btnDefaultClick() {
    trimStart_ = 0;
    trimEnd_ = sourceDuration_;
    edtStart->setText(zeroTime);
    edtTrimLength->setText(timeText(sourceDuration_));
    trcPreview->SetSelection(0, trcPreview->maximum());
}

void TfrmTrim::btnOkClick() {
    // Without an opened source the dialog holds nothing of this row: the row stays as it is.
    if (opened_ && row_ >= 0 && row_ < rows_.Count()) {
        TlvFilesRecord& record = *rows_.Record(row_);
        const bool valid =
            trimStart_ >= 0 && trimEnd_ > 0 && trimStart_ < trimEnd_ && trimEnd_ <= sourceDuration_;
        const int64_t length = valid ? trimEnd_ - trimStart_ : sourceDuration_;
        if (length <= 0) {
            record.StartTime = 0;
            record.TrimLength = 0;
            // The column shows the whole title again, not the length of an earlier trim.
            rows_.SetText(row_, TSourceRows::lcTrimLength, "   " + FormatSeconds(record.TitleSeconds));
        } else {
            record.StartTime = trimStart_ > 0 ? trimStart_ : 0;
            const bool wholeSource = length < wholeSourceMargin ||
                                     sourceDuration_ - length < wholeSourceMargin ||
                                     length == sourceDuration_;
            record.TrimLength = wholeSource ? 0 : length;
            rows_.SetText(row_, TSourceRows::lcTrimLength,
                          "   " + FormatSeconds(length / microsecondsPerSecond));
        }
    }
    accept();
}

void TfrmTrim::btnCancelClick() {
    reject();
}
