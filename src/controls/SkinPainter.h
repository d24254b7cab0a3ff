// The built-in pictures of the skin, painted in code. The skin folder may hold a file of the same
// name to replace any of them; the skin generator writes these pictures into that folder.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

struct TSkinPictureInfo {
    QString FileName; // file name in the skin folder, for example "lvBack.bmp"
    QSize Size;
};

// File names of every built-in picture.
QStringList SkinPictureFileNames();
// The size of a built-in picture; an invalid size for an unknown name.
QSize SkinPictureSize(const QString& fileName);
// Paints a built-in picture; a null image for an unknown name.
QImage PaintSkinPicture(const QString& fileName);
