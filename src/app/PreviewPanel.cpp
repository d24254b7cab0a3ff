#include "PreviewPanel.h"

#include "ErrorReport.h"
#include "Settings.h"
#include "Skin.h"
#include "SkinButton.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace {

constexpr int volumeFallback = 64;
constexpr QPoint origin = TPreviewPanel::Area.topLeft();

// A place in main-window coordinates, inside the panel.
constexpr QRect at(int left, int top, int width, int height) {
    return QRect(left - origin.x(), top - origin.y(), width, height);
}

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

template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TPreviewPanel::TPreviewPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreviewPanel"));
    setGeometry(Area);
    createControls();
    auto onClick = [this](QToolButton* button, std::function<void()> handler) {
        connect(button, &QToolButton::clicked, this, Guarded(std::move(handler)));
    };
    onClick(imgbtnPlay, [this] { imgbtnPlayClick(); });
    onClick(imgbtnPause, [this] { imgbtnPauseClick(); });
    onClick(imgbtnStop, [this] { imgbtnStopClick(); });
    onClick(imgbtnSnap, [this] { imgbtnSnapClick(); });
    onClick(imgbtnMute, [this] { imgbtnMuteClick(); });
    connect(trcVolume, &QSlider::valueChanged, this,
            GuardedInt([this](int value) { trcVolumeChange(value); }));
}

void TPreviewPanel::createControls() {
    MakeSkinButtons(this, this, buttonSpecs);
    imgbtnMute->setProperty("tag", 0);

    pan1 = named(new QFrame(this), "pan1");
    pan1->setGeometry(at(516, 134, 370, 240));
    pan1->setAutoFillBackground(true);
    QPalette black = pan1->palette();
    black.setColor(QPalette::Window, Qt::black);
    pan1->setPalette(black);
    imgPreview = named(new QLabel(pan1), "imgPreview");
    imgPreview->hide();

    lblTime = named(new QLabel(QStringLiteral("00:00:00"), this), "lblTime");
    lblTime->setGeometry(at(786, 382, 54, 16));
    lblPTS = named(new QLabel(QStringLiteral("00:00:00"), this), "lblPTS");
    lblPTS->setGeometry(at(842, 382, 54, 16));
    auto* slash = named(new QLabel(QStringLiteral("/"), this), "lblTimeSeparator");
    slash->setGeometry(at(836, 382, 8, 16));

    trcPreview = named(new QSlider(Qt::Horizontal, this), "trcPreview");
    trcPreview->setGeometry(at(514, 400, 380, 20));
    trcVolume = named(new QSlider(Qt::Horizontal, this), "trcVolume");
    trcVolume->setGeometry(at(815, 435, 83, 20));
    trcVolume->setRange(0, VolumeMaximum);
}

void TPreviewPanel::FormShow() {
    setStopped();
    imgPreview->setGeometry(0, 0, pan1->width(), pan1->height());
    imgPreview->hide();
    const TIniFile settings = UserSettings();
    const int volume = settings.ReadInteger(SettingsKey::Section, SettingsKey::Volume, 0);
    {
        const QSignalBlocker blocker(trcVolume);
        trcVolume->setRange(0, VolumeMaximum);
        trcVolume->setValue(volume >= 0 && volume <= VolumeMaximum ? volume : volumeFallback);
    }
    setMuteTag(settings.ReadInteger(SettingsKey::Section, SettingsKey::Mute, 0) == 1 ? 1 : 0);
}

void TPreviewPanel::Stop() {
    setStopped();
}

void TPreviewPanel::imgbtnPlayClick() {
    // Playback arrives with the player component.
}

void TPreviewPanel::imgbtnPauseClick() {
    // Playback arrives with the player component.
}

void TPreviewPanel::imgbtnStopClick() {
    Stop();
}

void TPreviewPanel::imgbtnSnapClick() {
    // Snapshots arrive with the player component.
}

void TPreviewPanel::setStopped() {
    imgbtnPlay->setEnabled(true);
    for (QToolButton* button : {imgbtnPause, imgbtnStop, imgbtnSnap})
        button->setEnabled(false);
    {
        const QSignalBlocker blocker(trcPreview);
        trcPreview->setValue(0);
    }
    trcPreview->setEnabled(false);
    lblTime->setText(QStringLiteral("00:00:00"));
    lblPTS->setText(QStringLiteral("00:00:00"));
}

void TPreviewPanel::trcVolumeChange(int position) {
    UserSettings().WriteInteger(SettingsKey::Section, SettingsKey::Volume, position);
}

void TPreviewPanel::setMuteTag(int tag) {
    imgbtnMute->setProperty("tag", tag);
    imgbtnMute->setIcon(Skin().Icon(tag == 1 ? QStringLiteral("mute1.png") : QStringLiteral("mute0.png")));
}

void TPreviewPanel::imgbtnMuteClick() {
    const int tag = imgbtnMute->property("tag").toInt() == 1 ? 0 : 1;
    setMuteTag(tag);
    UserSettings().WriteInteger(SettingsKey::Section, SettingsKey::Mute, tag);
}
