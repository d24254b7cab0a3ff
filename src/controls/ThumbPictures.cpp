/*
 * Paints the track bar's pointer-thumb arrows on demand from a table of names, sizes and pointing
 * directions. ThumbPicture drops a trailing "MASK", finds the table entry, and paints an upward
 * arrow. It then mirrors or rotates that arrow into the direction named. Left and right entries
 * are painted with width and height swapped, so after the quarter turn the image has the table's
 * Width by Height.
 */
#include "ThumbPictures.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <array>

namespace {

enum TPointing { ptUp, ptDown, ptLeft, ptRight };

struct TThumbPictureInfo {
    const char* Name;
    int Width;
    int Height;
    TPointing Pointing;
};

// Width and Height are the final image size. For example, "SMLEFTTHUMB" is painted as an 8×12 up
// arrow and turned into a 12×8 image pointing left.
constexpr std::array<TThumbPictureInfo, 12> thumbPictures{{
    {"SMLEFTTHUMB", 12, 8, ptLeft},
    {"SMRIGHTTHUMB", 12, 8, ptRight},
    {"SMUPTHUMB", 8, 12, ptUp},
    {"SMDOWNTHUMB", 8, 12, ptDown},
    {"MEDLEFTTHUMB", 18, 12, ptLeft},
    {"MEDRIGHTTHUMB", 18, 12, ptRight},
    {"MEDUPTHUMB", 12, 18, ptUp},
    {"MEDDOWNTHUMB", 12, 18, ptDown},
    {"LGLEFTTHUMB", 24, 16, ptLeft},
    {"LGRIGHTTHUMB", 24, 16, ptRight},
    {"LGUPTHUMB", 16, 24, ptUp},
    {"LGDOWNTHUMB", 16, 24, ptDown},
}};

// An arrow pointing up, w wide and h high: the picture on black or its mask on white.
QImage upArrow(int w, int h, bool mask) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(mask ? Qt::white : Qt::black);
    // For w = 8, mid is 3.5. The polygon's tip is at (3.5, 0), its shoulders are at (7, 3.5) and
    // (0, 3.5), and it has a square base below them.
    const double mid = (w - 1) / 2.0;
    const QPolygonF arrow{
        {mid, 0}, {double(w - 1), mid}, {double(w - 1), double(h - 1)}, {0, double(h - 1)}, {0, mid}};
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 0));
    // The picture is a silver arrow with a one-pixel black outline on black; the mask is a solid
    // black arrow on white.
    painter.setBrush(mask ? QColor(Qt::black) : QColor(192, 192, 192));
    painter.drawPolygon(arrow);
    return image;
}

} // namespace

QImage ThumbPicture(const QString& name) {
    const bool mask = name.endsWith(QLatin1String("MASK"));
    const QString pictureName = mask ? name.chopped(4) : name;
    for (const TThumbPictureInfo& info : thumbPictures) {
        if (pictureName != QLatin1String(info.Name)) continue;
        const bool across = info.Pointing == ptLeft || info.Pointing == ptRight;
        const QImage up =
            across ? upArrow(info.Height, info.Width, mask) : upArrow(info.Width, info.Height, mask);
        switch (info.Pointing) {
        case ptUp:
            return up;
        case ptDown:
            return up.mirrored(false, true);
        case ptLeft:
            // In Qt's downward y axis, -90 degrees turns the up arrow counter-clockwise, so it
            // points left; +90 turns it to point right.
            return up.transformed(QTransform().rotate(-90));
        case ptRight:
            return up.transformed(QTransform().rotate(90));
        }
    }
    // Also reached for a name that is not in the table, with or without the suffix.
    return QImage();
}
