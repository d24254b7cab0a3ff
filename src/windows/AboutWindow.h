// The about box: product title and version, two notices and the website link.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* imgIcon;
    QLabel* lblAppNameVer;
    QLabel* lblNotice1;
    QLabel* lblNotice2;
    QLabel* lblLink;
    QPushButton* btn1;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void lblLinkClick();
};
