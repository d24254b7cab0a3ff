// A drop-down list whose chosen text, when longer than the box is wide, is cut with an ellipsis (its tool
// tip shows it whole), and whose list opens as wide as its longest item.
#pragma once

#include <QComboBox>

class TElidingComboBox : public QComboBox {
  public:
    explicit TElidingComboBox(QWidget* parent = nullptr);

    // The chosen text as the box shows it.
    QString ShownText() const;
    // The width the open list takes.
    int ListWidth() const;

    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect textField() const;
};
