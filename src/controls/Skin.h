// The skin: a style sheet and pictures in the folder "skin" beside the executable. A picture missing
// from the folder is painted by the built-in painter, so the program always has its look.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;

class TSkin {
  public:
    // The skin folder, with a trailing "/".
    QString Folder() const;
    void SetFolder(const QString& folder);

    // The file of that name in the skin folder, else the built-in picture, else a null pixmap.
    QPixmap Picture(const QString& fileName) const;
    // Like Picture, but only the file: a null pixmap when the folder lacks it.
    QPixmap PictureFile(const QString& fileName) const;
    QIcon Icon(const QString& fileName) const { return QIcon(Picture(fileName)); }

    // The style sheet "quintor.qss" with "$SKIN" replaced by the skin folder; empty when missing.
    QString StyleSheet() const;
    void ApplyTo(QApplication& app) const;

  private:
    QString folder_;
    mutable QHash<QString, QPixmap> pictures_;
};

TSkin& Skin();
