// The preview window itself: a tool window on top of the others, showing one picture at (0, 0) unscaled.
// A left-button drag anywhere in it moves it; closing it marks the previewer closed.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

class TPreviewWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TPreviewWindow(std::function<void()> onClose);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> onClose_;
    QImage picture_;
    bool dragging_ = false;
    QPoint dragOffset_; // cursor position minus window position
};
