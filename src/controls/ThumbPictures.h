// The pictures of the track bar's pointer thumbs, by name: "SMUPTHUMB", "MEDLEFTTHUMB", "LGDOWNTHUMB" and so
// on, each an arrow pointing to the side its name says. The same name followed by "MASK" gives its mask:
// black where the arrow is, white elsewhere.
#pragma once

#include <QImage>
#include <QString>

// A null image for an unknown name.
QImage ThumbPicture(const QString& name);
