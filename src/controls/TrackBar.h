// TTrackBar: the standard track bar of the edit dialogs. A horizontal slider that can also show a
// selected range below its track, hide its thumb, and put its thumb where the track is clicked.
#pragma once

#include <QSlider>

class TTrackBar : public QSlider {
  public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    void SetSelection(int start, int end);
    bool ThumbVisible() const { return thumbVisible_; }
    void SetThumbVisible(bool visible);
    // A left click on the track moves the thumb there (and the thumb can be dragged on from there),
    // instead of a page step towards it.
    void SetClickJumps(bool jumps) { clickJumps_ = jumps; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // The centre of the thumb at a value, in the bar's coordinates.
    int xOfValue(int value) const;

    int selStart_ = 0;
    int selEnd_ = 0;
    bool thumbVisible_ = true;
    bool clickJumps_ = false;
};
