// TfrmTrim: plays the selected row's title with its audio and subtitle and lets the user mark where the
// conversion starts and ends (an end at or before the start is refused with the reason); Ok stores the start
// and the length in the row and shows that length in its "Trim Length" column. Created on first use and
// kept.
#pragma once

#include "VUZivozo.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TPlayerHost;
class TVideoPanel;
class TSourceRows;
class TTrackBar;

class TfrmTrim : public QDialog {
  public:
    static constexpr int ClientWidth = 580;
    static constexpr int ClientHeight = 429;

    // driveRoot gives the imported disc's path at each show.
    TfrmTrim(TSourceRows& rows, std::function<std::string()> driveRoot, QWidget* parent = nullptr);
    ~TfrmTrim() override;

    TVideoPanel* imgPreview;
    QToolButton* imgbtnPlay;
    QToolButton* imgbtnpause;
    QLabel* lblPTS;
    QLabel* lblLength;
    TTrackBar* trcPreview;
    QPushButton* btnSetStart;
    QLineEdit* edtStart;
    QPushButton* btnSetEnd;
    QLineEdit* edtTrimLength;
    QPushButton* btnDefault;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    TVUZivozo& VUZivozo() const;
    TPlayerHost& Host() const { return *host_; }
    int64_t TrimStart() const { return trimStart_; }
    int64_t TrimEnd() const { return trimEnd_; }
    int64_t SourceDuration() const { return sourceDuration_; }
    bool SeekDragging() const { return seekDragging_; }
    // Whether the last show opened the row's source.
    bool SourceOpened() const { return opened_; }

    void FormShow();
    void VUZivozoFileOpen(int64_t duration);
    void VUZivozoPosition(int64_t position);
    void VUZivozoState(TPlayState state);
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void btnSetStartClick();
    void btnSetEndClick();
    void btnDefaultClick();
    void btnOkClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The application-wide mouse watch over the seek bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    bool openSource();
    void seekBarReleased();
    // The seek bar's place of a time, 0 when the duration is not known.
    int barPositionOf(int64_t time) const;

    TSourceRows& rows_;
    std::function<std::string()> driveRoot_;
    std::unique_ptr<TPlayerHost> host_;
    int row_ = -1;
    bool opened_ = false;
    int64_t trimStart_ = 0;
    int64_t trimEnd_ = 0;
    int64_t sourceDuration_ = 0;
    bool seekDragging_ = false;
    std::pair<int, quint64> lastMouse_; // kind and time of the last mouse button event handled
};
