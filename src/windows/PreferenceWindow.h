// The "Preference" dialog: the snapshot folder, sizes and formats, the JPEG quality of snapshots, the work
// priority of conversions and the number of conversions run at once. It reads the user settings every time
// it is shown and writes them on Ok; a folder chosen with "&Browse" is written at once.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class TfrmPreference : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 468;
    static constexpr int ClientHeight = 383;
    static constexpr int DefaultQuality = 20;

    explicit TfrmPreference(QWidget* parent = nullptr);

    // The directory chooser shared with the main window; an empty result means that nothing was chosen.
    std::function<std::string()> ChooseFolder;

    QLineEdit* edtSnapDirectory;
    QPushButton* btnOpen;
    QPushButton* btnBrows;
    QCheckBox* ckFullSize;
    QCheckBox* ckSmallSize;
    QCheckBox* ckBmp;
    QCheckBox* ckJpg;
    QSpinBox* spedCmp;
    QSlider* trcCmp;
    QGroupBox* rdGrpPriority;
    QComboBox* cmbSimultaneousJobs;
    QPushButton* btnDefault;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The checked work priority item: 0 "Idle", 1 "Normal", 2 "Lower", 3 "Lowest".
    int PriorityIndex() const;
    void SetPriorityIndex(int index);

    void FormShow();
    void btnOpenClick();
    void btnBrowsClick();
    void btnDefaultClick();
    void btnOkClick();
    void btnCancelClick();
    // The pairs keep at least one choice checked.
    void ckFullSizeClick();
    void ckSmallSizeClick();
    void ckBmpClick();
    void ckJpgClick();
    void trcCmpChange(int value);
    void spedCmpChange(int value);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void setQualityEnabled(bool enabled);

    QButtonGroup* priorityButtons_;
};
