/*
 * Builds the fixed-size preference dialog, loads its controls from the user settings each time it
 * is shown, and writes them all back on Ok. createControls places the controls and connects them
 * to the click handlers. FormShow fills them. Default only resets the controls. Ok writes every
 * key in one chain, and if a write fails it shows a warning and stays open. The check box pairs,
 * and the quality spin box and slider, keep each other consistent through small handlers. Browse
 * stores a chosen folder through the shared chooser.
 */
#include "PreferenceWindow.h"

#include "Settings.h"

#include "InterfaceServices.h"
#include "WidgetPlacing.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <array>

namespace {

// This dialog reads these two keys in one letter case and writes them in another (keys ignore letter case).
constexpr char snapOutPutDirWritten[] = "snapOutPutDir";
constexpr char priorityRead[] = "Priority";

// The radio buttons get ids equal to their index here, so a stored priority of 2 checks "Lower".
constexpr std::array<const char*, 4> priorityItems = {"Idle", "Normal", "Lower", "Lowest"};
// The stored value is the item index: index 0 is "Automatic" and index 3 is the item "3".
constexpr std::array<const char*, 5> simultaneousJobItems = {"Automatic", "1", "2", "3", "4"};
// This is the index of "Normal". It is used when the stored priority is missing or outside 0 to 3.
constexpr int defaultPriority = 1;
// The quality shown when the key is absent. Default uses DefaultQuality (20) instead.
constexpr int qualityWhenUnset = 30;

const QString qualityHint = QStringLiteral("Use Compression Quality to set the compression quality of the "
                                           "\r\nJPEG image when writing out a snapshot "
                                           "jpeg image. Higher compression \r\nresults in a poorer picture "
                                           "quality, but a smaller file size. \r\n\r\n "
                                           "The higher the Compression Quality value (up to a maximum of "
                                           "100), \r\nthe better the image quality, but "
                                           "the larger the file size. \r\nThe lower the Compression Quality "
                                           "value (to a minimum of 1),\r\n the smaller "
                                           "the resulting file size, but at the expense of picture quality.");

// A check box that a pair keeps checked when its partner is unchecked.
void keepOneChecked(QCheckBox* clicked, const QCheckBox* partner) {
    // The click has already toggled clicked. If that left both boxes unchecked, clicked is checked
    // again. Example: with Full checked and Small unchecked, a click on Full unchecks it; the
    // partner is unchecked, so Full is checked back.
    if (!partner->isChecked()) clicked->setChecked(true);
}

} // namespace

TfrmPreference::TfrmPreference(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPreference"));
    setWindowTitle(QStringLiteral("Preference"));
    // The dialog is fixed to the header's client size of 468 by 383, and every control below uses
    // absolute geometry.
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
}

void TfrmPreference::createControls() {
    auto* snapshot = place(new QGroupBox(QStringLiteral("Snapshot"), this), "grpSnapshot", {8, 6, 452, 238});
    label("Snapshot folder:", snapshot, {12, 22, 200, 18});
    edtSnapDirectory = place(new QLineEdit(snapshot), "edtSnapDirectory", {12, 42, 254, 24});
    // Read-only, so the folder changes only through Browse or Default.
    edtSnapDirectory->setReadOnly(true);
    btnOpen = place(new QPushButton(QStringLiteral("&Open"), snapshot), "btnOpen", {274, 40, 78, 28});
    btnBrows = place(new QPushButton(QStringLiteral("&Browse"), snapshot), "btnBrows", {360, 40, 78, 28});

    auto* sizes = place(new QGroupBox(snapshot), "grpSnapshotSize", {12, 74, 426, 44});
    label("Snapshot size:", sizes, {10, 13, 120, 18});
    ckFullSize = place(new QCheckBox(QStringLiteral("Full Size"), sizes), "ckFullSize", {140, 12, 120, 20});
    ckSmallSize =
        place(new QCheckBox(QStringLiteral("Small Size"), sizes), "ckSmallSize", {270, 12, 120, 20});

    auto* formats = place(new QGroupBox(snapshot), "grpSnapshotFormat", {12, 124, 426, 106});
    label("Snapshot format:", formats, {10, 11, 120, 18});
    ckBmp = place(new QCheckBox(QStringLiteral("BMP"), formats), "ckBmp", {140, 10, 80, 20});
    ckJpg = place(new QCheckBox(QStringLiteral("JPG"), formats), "ckJpg", {270, 10, 80, 20});
    label("Jpg Compression Quality:", formats, {10, 40, 160, 18});
    spedCmp = place(new QSpinBox(formats), "spedCmp", {172, 37, 60, 24});
    // The spin box and slider share the range 1 to 100, so a value can pass between them
    // unchanged.
    spedCmp->setRange(1, 100);
    spedCmp->setSingleStep(1);
    spedCmp->setToolTip(qualityHint);
    // The arrows change the value; typing does not.
    if (auto* editor = spedCmp->findChild<QLineEdit*>()) editor->setReadOnly(true);
    trcCmp = place(new QSlider(Qt::Horizontal, formats), "trcCmp", {240, 36, 176, 26});
    trcCmp->setRange(1, 100);
    trcCmp->setTickInterval(10);
    trcCmp->setTickPosition(QSlider::TicksBelow);
    trcCmp->setPageStep(2);
    label("(The higher the value, the better the image quality.)", formats, {10, 76, 400, 18});

    rdGrpPriority =
        place(new QGroupBox(QStringLiteral("Work priority"), this), "rdGrpPriority", {8, 250, 452, 50});
    // The group makes the radio buttons exclusive and maps each one to its index id, which
    // PriorityIndex and SetPriorityIndex use.
    priorityButtons_ = new QButtonGroup(this);
    for (int index = 0; index < int(priorityItems.size()); ++index) {
        auto* item = new QRadioButton(QString::fromLatin1(priorityItems[size_t(index)]), rdGrpPriority);
        item->setObjectName(QStringLiteral("rdGrpPriority%1").arg(index));
        item->setGeometry(12 + index * 110, 22, 104, 20); // four columns
        priorityButtons_->addButton(item, index);
    }

    label("Simultaneous conversions:", this, {16, 310, 170, 22});
    cmbSimultaneousJobs = place(new QComboBox(this), "cmbSimultaneousJobs", {190, 308, 110, 24});
    for (const char* item : simultaneousJobItems)
        cmbSimultaneousJobs->addItem(QString::fromLatin1(item));

    btnDefault = place(new QPushButton(QStringLiteral("&Default"), this), "btnDefault", {8, 345, 82, 28});
    btnOk = place(new QPushButton(QStringLiteral("&Ok"), this), "btnOk", {288, 345, 82, 28});
    // Return presses Ok.
    btnOk->setDefault(true);
    btnCancel = place(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel", {378, 345, 82, 28});

    connect(btnOpen, &QPushButton::clicked, this, &TfrmPreference::btnOpenClick);
    connect(btnBrows, &QPushButton::clicked, this, &TfrmPreference::btnBrowsClick);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmPreference::btnDefaultClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPreference::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPreference::btnCancelClick);
    connect(ckFullSize, &QCheckBox::clicked, this, &TfrmPreference::ckFullSizeClick);
    connect(ckSmallSize, &QCheckBox::clicked, this, &TfrmPreference::ckSmallSizeClick);
    connect(ckBmp, &QCheckBox::clicked, this, &TfrmPreference::ckBmpClick);
    connect(ckJpg, &QCheckBox::clicked, this, &TfrmPreference::ckJpgClick);
    // The slider and spin box each forward their changes to the other; see trcCmpChange.
    connect(trcCmp, &QSlider::valueChanged, this, &TfrmPreference::trcCmpChange);
    connect(spedCmp, &QSpinBox::valueChanged, this, &TfrmPreference::spedCmpChange);
}

int TfrmPreference::PriorityIndex() const {
    // checkedId gives -1 when no button is checked. FormShow and Default always check one.
    return priorityButtons_->checkedId();
}

void TfrmPreference::SetPriorityIndex(int index) {
    // An index with no button, such as -1 or 4, changes nothing.
    if (QAbstractButton* item = priorityButtons_->button(index)) item->setChecked(true);
}

void TfrmPreference::showEvent(QShowEvent* event) {
    // Only show events made by the program reload the settings. A spontaneous one, such as the
    // window system restoring the window, keeps unsaved edits.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TfrmPreference::FormShow() {
    // The ranges are set before the values load, so a stored quality is clamped into 1 to 100.
    spedCmp->setRange(1, 100);
    trcCmp->setRange(1, 100);
    // An unwritable stored folder is replaced by the default one, which is written back at once.
    edtSnapDirectory->setText(QString::fromStdString(ReadWritableFolder(SettingsKey::SnapOutPutDir)));
    edtSnapDirectory->setCursorPosition(0);
    // Gives the read-only field a Midlight background so that it does not look editable.
    QPalette look = edtSnapDirectory->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Midlight));
    edtSnapDirectory->setPalette(look);

    const TIniFile settings = UserSettings();
    const auto readFlag = [&](const char* key, QCheckBox* box) {
        // This only checks boxes. A stored value other than 1 leaves the box as it was, from the
        // last showing or from construction.
        if (settings.ReadInteger(SettingsKey::Section, key, 1) == 1) box->setChecked(true);
    };
    readFlag(SettingsKey::SnapFullSize, ckFullSize);
    readFlag(SettingsKey::SnapSmallSize, ckSmallSize);
    readFlag(SettingsKey::SnapBmp, ckBmp);
    readFlag(SettingsKey::SnapJpg, ckJpg);
    // The quality controls follow the stored JPG flag, which counts as set when the key is absent.
    setQualityEnabled(settings.ReadInteger(SettingsKey::Section, SettingsKey::SnapJpg, 1) == 1);

    const int quality = settings.ReadInteger(SettingsKey::Section, SettingsKey::JpgCmp, qualityWhenUnset);
    // The spin box clamps the stored value, for example 150 to 100. The slider then takes the
    // clamped value directly, because no valueChanged fires when the spin box already held that
    // value.
    spedCmp->setValue(quality);
    trcCmp->setValue(spedCmp->value());
    // A value outside the items shows the default item.
    const int priority = settings.ReadInteger(SettingsKey::Section, priorityRead, defaultPriority);
    // Example: a stored 7 is outside 0 to 3, so "Normal" (1) is checked.
    SetPriorityIndex(priority >= 0 && priority < int(priorityItems.size()) ? priority : defaultPriority);
    const int jobs = settings.ReadInteger(SettingsKey::Section, SettingsKey::SimultaneousJobs, 0);
    // Example: a stored 9 is past the last item, so "Automatic" is shown.
    cmbSimultaneousJobs->setCurrentIndex(jobs >= 0 && jobs < cmbSimultaneousJobs->count() ? jobs : 0);
}

void TfrmPreference::setQualityEnabled(bool enabled) {
    spedCmp->setEnabled(enabled);
    trcCmp->setEnabled(enabled);
}

void TfrmPreference::ckFullSizeClick() {
    keepOneChecked(ckFullSize, ckSmallSize);
}
void TfrmPreference::ckSmallSizeClick() {
    keepOneChecked(ckSmallSize, ckFullSize);
}
void TfrmPreference::ckBmpClick() {
    keepOneChecked(ckBmp, ckJpg);
}

void TfrmPreference::ckJpgClick() {
    keepOneChecked(ckJpg, ckBmp);
    // Runs after the pair rule, so the quality controls are enabled only while JPG ends up
    // checked.
    setQualityEnabled(ckJpg->isChecked());
}

void TfrmPreference::trcCmpChange(int value) {
    // The two handlers call each other. The exchange stops because setValue with an equal value
    // emits no valueChanged.
    if (value >= 1 && value <= 100) spedCmp->setValue(value);
}

void TfrmPreference::spedCmpChange(int value) {
    if (value >= 1 && value <= 100) trcCmp->setValue(value);
}

void TfrmPreference::btnOpenClick() {
    const std::string folder =
        UserSettings().ReadString(SettingsKey::Section, SettingsKey::SnapOutPutDir, DefaultVideoFolder());
    // Opens the folder stored in the settings, not the field's text, and only when the field holds
    // more than two characters.
    if (edtSnapDirectory->text().size() > 2) OpenOrTell(folder);
}

void TfrmPreference::btnBrowsClick() {
    // With no chooser set, the choice is empty. An empty result from StoreChosenFolder leaves the
    // field unchanged.
    const std::string chosen = ChooseFolder ? ChooseFolder() : std::string();
    const std::string folder =
        StoreChosenFolder(chosen, edtSnapDirectory->text().toStdString(), SettingsKey::SnapOutPutDir);
    if (folder.empty()) return;
    edtSnapDirectory->setText(QString::fromStdString(folder));
    edtSnapDirectory->setCursorPosition(0);
}

void TfrmPreference::btnDefaultClick() {
    // Resets the controls only; nothing is written until Ok.
    edtSnapDirectory->setText(QString::fromStdString(DefaultVideoFolder()));
    ckBmp->setChecked(true);
    ckJpg->setChecked(false);
    ckFullSize->setChecked(true);
    ckSmallSize->setChecked(false);
    // Matches the JPG box, which is unchecked just above.
    setQualityEnabled(false);
    SetPriorityIndex(defaultPriority);
    cmbSimultaneousJobs->setCurrentIndex(0);
    // Both are set, so the slider matches even when the spin box already held 20 and emits no
    // change.
    spedCmp->setValue(DefaultQuality);
    trcCmp->setValue(DefaultQuality);
}

void TfrmPreference::btnOkClick() {
    TIniFile settings = UserSettings();
    const std::string folder = edtSnapDirectory->text().toStdString();
    const auto write = [&](const char* key, int value) {
        return settings.WriteInteger(SettingsKey::Section, key, value);
    };
    const auto flag = [](const QCheckBox* box) { return box->isChecked() ? 1 : 0; };
    // The && chain stops at the first failed write. Later keys keep their old values and the
    // dialog stays open. An empty folder field is written as the default video folder.
    const bool written = settings.WriteString(SettingsKey::Section, snapOutPutDirWritten,
                                              folder.empty() ? DefaultVideoFolder() : folder) &&
                         write(SettingsKey::SnapBmp, flag(ckBmp)) &&
                         write(SettingsKey::SnapJpg, flag(ckJpg)) &&
                         write(SettingsKey::SnapFullSize, flag(ckFullSize)) &&
                         write(SettingsKey::SnapSmallSize, flag(ckSmallSize)) &&
                         (spedCmp->value() <= 0 || write(SettingsKey::JpgCmp, spedCmp->value())) &&
                         write(SettingsKey::Priority, PriorityIndex()) &&
                         write(SettingsKey::SimultaneousJobs, cmbSimultaneousJobs->currentIndex());
    if (!written) {
        ShowMessage("Warning", settings.LastErrorText());
        return;
    }
    accept();
}

void TfrmPreference::btnCancelClick() {
    reject();
}
