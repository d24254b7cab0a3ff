// The panels of the watermark editor: the source preview, the placement of the selected mark, and the two
// pages ("Watermark" with the marks and their text, "Effect" with the picture adjustments).
#pragma once

#include <QGroupBox>
#include <QWidget>

class QCheckBox;
class QComboBox;
class TFontBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TColorBox;
class TLayerView;
class TTrackBar;
class TTrackBar2;
class TVideoPanel;

// "Source Preview": the frame with the marks' layers, the panel the player shows its pictures in (kept out
// of sight: the view shows them), the seek bar, play and pause, and the time labels.
class TWmPreviewPanel : public QGroupBox {
  public:
    explicit TWmPreviewPanel(QWidget* parent);

    TLayerView* ImgView;
    TVideoPanel* imgPreview; // the player's display, with the preview hook's work
    TTrackBar* trcPreview;
    QToolButton* spdBtnPlay;
    QToolButton* spdBtnPause;
    QLabel* lblPTS;
    QLabel* lblLength;
};

// The selected mark's place, opacity and seconds.
class TWmPlacementPanel : public QGroupBox {
  public:
    explicit TWmPlacementPanel(QWidget* parent);

    QSlider* trcTextHoriz;
    QLineEdit* edtTextHoriz;
    QSlider* trcTextVert;
    QLineEdit* edtTextVert;
    QSlider* trcTextTran;
    QLineEdit* edtTextTran;
    TTrackBar2* trcRange;
    QLineEdit* edtStart;
    QLineEdit* edtEnd;
    QToolButton* btnStartUp1;         // start one second later
    QToolButton* btnStartUpStartDown; // start one second earlier
    QToolButton* btnStartUpEndUp;     // end one second later
    QToolButton* btnStartUpEndDown;   // end one second earlier
};

// "Watermark": the marks list with its buttons, and the font and background of a text mark.
class TWmMarksPage : public QWidget {
  public:
    explicit TWmMarksPage(QWidget* parent);

    QListWidget* lsbox;
    QLineEdit* edt1; // in-place editor of a text entry
    QPushButton* btnAddText;
    QPushButton* btnAddImage;
    QPushButton* btnDelete;
    QPushButton* btnUp;
    QPushButton* btnDown;
    TFontBox* suiFontCmb;
    QComboBox* suiFontSizeCmb;
    TColorBox* suiColorBoxcmb;
    QCheckBox* suiChkBold;
    QCheckBox* suiChkItalic;
    QCheckBox* suiChkUnderline;
    QCheckBox* suiChkStrikeOut;
    QRadioButton* rb1; // "Background color"
    QRadioButton* rb2; // "Transparent"
    TColorBox* suiColorBoxbackground;
};

// "Effect": brightness, contrast, saturation and exposure.
class TWmEffectPage : public QWidget {
  public:
    explicit TWmEffectPage(QWidget* parent);

    QSlider* trcBrightness;
    QSpinBox* spedtBrightness;
    QSlider* trcContrast;
    QSpinBox* spedtContrast;
    QSlider* trcSaturation;
    QSpinBox* spedtSaturation;
    QSlider* trcExposure;
    QSpinBox* spedtExposure;
    QPushButton* btnReset;
    // Kept hidden.
    QSlider* trcAutoadjust;
    QSpinBox* spedtAutoadjust;
    QRadioButton* rbAudioadjust;
    QCheckBox* chkProcessText;
    QCheckBox* chkProcessImage;
};
