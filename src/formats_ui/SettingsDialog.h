// The output settings dialog "Settings": the output format and its encoding choices (frame size, video
// encoder, bit rates, frame rate, zoom, double rate for interlaced video, sample rate, audio encoder,
// channels, volume). The offered values
// come from the profile file, the current choices from the user's section of the format; OK writes them
// in the form the option assembly reads.
#pragma once

#include "FormatProfile.h"

#include <QDialog>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFormatPicker;
class TIniFile;

class TfrmSettings : public QDialog {
    Q_OBJECT
  public:
    // The size the dialog opens at; it grows when its texts need more.
    static constexpr int DialogWidth = 475;
    static constexpr int DialogHeight = 370;

    explicit TfrmSettings(QWidget* parent = nullptr);

    void SetFiles(const std::string& settingsFile, const std::string& profileFile);

    // Picker
    QLineEdit* edt1;
    QToolButton* imgbtn1;
    TFormatPicker* FormatPicker;
    // Video Options
    QGroupBox* grpVideo;
    QComboBox* cmbVideoSize;
    QComboBox* cmbVideoEncoder;
    QComboBox* cmbVideoBitRate;
    QComboBox* cmbFrameRate;
    QComboBox* cmbZoom;
    QCheckBox* chkDoubleRate; // interlaced video at one picture per field
    // The archive formats' constant quality and speed preset, shown instead of the bit rate.
    QComboBox* cmbQuality;
    QComboBox* cmbSpeed;
    // Audio Options
    QGroupBox* grpAudio;
    QComboBox* cmbSamplerate;
    QComboBox* cmbAudioEncoder;
    QComboBox* cmbChannel;
    QComboBox* cmbAudioBitRate;
    QComboBox* cmbVolume;
    QPushButton* btnDefault;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The format being edited.
    QString PendingCaption() const;
    int PendingCode() const;

    void btnDefaultClick();
    // Writes the choices and closes; a value that cannot be written raises before anything is written.
    void btnOkClick();
    void btnCancelClick();

    // The combo of each list of the profile, in the order of TProfileList.
    QComboBox* ListCombo(TProfileList list) const { return combos_[list]; }
    // The item index written for a combo: -1 when its field holds typed text.
    static int ItemIndexOf(const QComboBox* combo);

  signals:
    // OK wrote the settings; the main window's picker must be built again.
    void FormatSaved();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum TLoadReason { lrShow, lrPickerChange };
    void createControls();
    void FormShow();
    void LoadFormat(TLoadReason reason);
    void enableGroup(QGroupBox* group, bool enabled);
    // The bit rate and zoom, or the quality and speed where the format offers them.
    void showRateOrQuality();
    bool filterKey(QComboBox* combo, QKeyEvent* event);
    // False when the field's value was refused or corrected (a message said so).
    bool validateField(QComboBox* combo);
    bool validateFrameSize();
    void rejectValue(QComboBox* combo, const std::string& message);

    std::string settingsFile_;
    std::string profileFile_;
    std::array<QComboBox*, plCount> combos_{};
    bool validating_ = false;
    int loadedCode_ = -1; // the format the controls show
};
