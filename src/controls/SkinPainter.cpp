/*
 * Paints a built-in version of each skin picture the table names, so the program keeps its look
 * without the skin folder. A table pairs each file name with its pixel size and a paint routine;
 * PaintSkinPicture finds the entry by name regardless of case, makes an image of that size and
 * runs the routine over the whole image. The routines are built from shared helpers such as the
 * disc, badge, gloss, plus and gear. Most of them draw at fixed coordinates, so each routine
 * assumes the size its entry gives.
 */
#include "SkinPainter.h"

#include "SkinColors.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace {

using TPaintRoutine = std::function<void(QPainter&, const QRectF&)>;

// One entry of the table: the name the skin asks for, the image size and the routine that fills
// it.
struct TPictureSpec {
    const char* FileName;
    QSize Size;
    TPaintRoutine Paint;
};

// A copy of the colour with a new alpha, 0 transparent to 255 opaque.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QFont skinFont(double pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // QFont takes whole pixels, so the size is rounded and kept at least 1: 12.5 becomes 13.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(bold);
    return f;
}

// A silver disc with its hole and a rainbow sheen.
void paintDisc(QPainter& p, QPointF centre, double radius) {
    // The focal point sits up and left of the centre, so the white highlight falls at the upper
    // left and the body darkens toward the lower right rim.
    QRadialGradient body(centre, radius, centre - QPointF(radius * 0.35, radius * 0.4));
    body.setColorAt(0.0, QColor(255, 255, 255));
    body.setColorAt(0.55, QColor(205, 216, 232));
    body.setColorAt(1.0, QColor(140, 158, 186));
    // Line widths follow the radius with a floor of one pixel: radius 13 gives 1, radius 64 about
    // 4.6.
    p.setPen(QPen(QColor(90, 110, 140), std::max(1.0, radius / 14)));
    p.setBrush(body);
    p.drawEllipse(centre, radius, radius);
    // A conical sweep starting at 30 degrees; the last colour repeats the first so the ring has no
    // seam.
    QConicalGradient sheen(centre, 30);
    sheen.setColorAt(0.0, QColor(255, 120, 160, 70));
    sheen.setColorAt(0.25, QColor(120, 200, 255, 80));
    sheen.setColorAt(0.5, QColor(160, 255, 160, 60));
    sheen.setColorAt(0.75, QColor(255, 230, 120, 70));
    sheen.setColorAt(1.0, QColor(255, 120, 160, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    // Drawn at 92% of the radius so the outlined rim stays visible around the sheen.
    p.drawEllipse(centre, radius * 0.92, radius * 0.92);
    p.setBrush(QColor(235, 240, 248));
    p.setPen(QPen(QColor(120, 138, 166), std::max(1.0, radius / 20)));
    // The hub ring at 32% of the radius, then the dark hole at 12%.
    p.drawEllipse(centre, radius * 0.32, radius * 0.32);
    p.setBrush(QColor(40, 60, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, radius * 0.12, radius * 0.12);
}

// A round badge with a light edge, used under small symbols.
void paintBadge(QPainter& p, QPointF centre, double radius, QColor top, QColor bottom) {
    QLinearGradient g(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // Pen width radius / 7, at least 1: a badge of radius 7 gets 1, one of radius 18 about 2.6.
    p.setPen(QPen(withAlpha(Qt::white, 200), std::max(1.0, radius / 7)));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

void paintGloss(QPainter& p, const QRectF& r, double radius) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, withAlpha(Qt::white, 120));
    g.setColorAt(1, withAlpha(Qt::white, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Covers the upper 48% of the rectangle, inset one pixel at the left, top and right, fading
    // from translucent white to nothing.
    p.drawRoundedRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() * 0.48), radius, radius);
}

void paintPlus(QPainter& p, QPointF centre, double arm, double width, QColor colour) {
    // Round caps reach half the pen width beyond each arm's end.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

// --- tool bar pictures (32 x 32) ---

void paintAddDvd(QPainter& p, const QRectF& r) {
    // The 32 x 32 centre is (16, 16), so the disc sits at (14, 14) with radius 13, leaving the
    // lower right to the green plus badge, which is drawn after it and overlaps it.
    paintDisc(p, r.center() - QPointF(2, 2), 13);
    paintBadge(p, QPointF(24, 24), 7, QColor(120, 220, 90), QColor(40, 150, 40));
    paintPlus(p, QPointF(24, 24), 3.5, 2.2, Qt::white);
}

void paintClear(QPainter& p, const QRectF&) {
    // A waste bin.
    QLinearGradient g(0, 0, 32, 0);
    g.setColorAt(0, QColor(170, 190, 215));
    g.setColorAt(0.45, QColor(250, 252, 255));
    g.setColorAt(1, QColor(150, 170, 200));
    QPainterPath bin;
    bin.moveTo(8, 10);
    bin.lineTo(24, 10);
    bin.lineTo(22, 29);
    bin.lineTo(10, 29);
    bin.closeSubpath();
    p.setPen(QPen(QColor(70, 90, 120), 1.2));
    p.setBrush(g);
    p.drawPath(bin);
    p.setPen(QPen(QColor(110, 130, 160), 1.4));
    // The ribs slant by a tenth of their distance from x 16: 12.5 ends at 12.15, 16 stays
    // vertical, 19.5 ends at 19.85.
    for (double x : {12.5, 16.0, 19.5})
        p.drawLine(QPointF(x, 13), QPointF(x + (x - 16) * 0.1, 26));
    p.setPen(QPen(QColor(70, 90, 120), 1.2));
    p.setBrush(g);
    // The lid and its handle come after the body so they cover its top edge.
    p.drawRoundedRect(QRectF(6, 6.5, 20, 3.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13, 3.5, 6, 3), 1, 1);
    // A red badge with a white cross over the bin's lower right.
    paintBadge(p, QPointF(24.5, 24.5), 6.5, QColor(255, 110, 90), QColor(200, 30, 20));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22.2, 22.2), QPointF(26.8, 26.8));
    p.drawLine(QPointF(26.8, 22.2), QPointF(22.2, 26.8));
}

QPainterPath gearPath(QPointF c, double outer, double inner, int teeth) {
    QPainterPath path;
    // Four points per tooth at equal angular steps, two on the outer radius and two on the inner
    // one: 9 teeth give 36 points ten degrees apart, each tooth and each gap spanning 20 degrees.
    for (int i = 0; i < teeth * 4; ++i) {
        double a = (i / double(teeth * 4)) * 2 * M_PI;
        double rr = (i % 4 < 2) ? outer : inner;
        QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    QPainterPath hole;
    // The hole's radius is 42% of the inner radius; subtracting it leaves a ring-shaped path.
    hole.addEllipse(c, inner * 0.42, inner * 0.42);
    return path.subtracted(hole);
}

void paintSettings(QPainter& p, const QRectF& r) {
    QRadialGradient g(r.center() - QPointF(4, 5), 18);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(150, 170, 200));
    p.setPen(QPen(QColor(70, 90, 125), 1.2));
    p.setBrush(g);
    // The large gear at (14, 15) reaches from 1.5 to 26.5; the small orange gear at (24, 24) is
    // drawn later, over its lower right, with the same pen.
    p.drawPath(gearPath(QPointF(14, 15), 12.5, 9.5, 9));
    QRadialGradient s(QPointF(23, 23), 8);
    s.setColorAt(0, QColor(255, 220, 140));
    s.setColorAt(1, SkinColors::AccentDark);
    p.setBrush(s);
    p.drawPath(gearPath(QPointF(24, 24), 7, 5.3, 7));
}

void paintEdit(QPainter& p, const QRectF&) {
    // A film frame with a pencil across it.
    QLinearGradient g(0, 4, 0, 26);
    g.setColorAt(0, QColor(90, 110, 140));
    g.setColorAt(1, QColor(40, 55, 80));
    p.setPen(QPen(QColor(25, 35, 55), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3, 6, 24, 19), 2, 2);
    p.setBrush(QColor(235, 240, 248));
    p.setPen(Qt::NoPen);
    // Five sprocket holes per edge, 4.6 apart, x from 5 to 23.4, at the top and bottom of the
    // frame.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(5 + i * 4.6, 7.5, 2.4, 2));
        p.drawRect(QRectF(5 + i * 4.6, 21.5, 2.4, 2));
    }
    QLinearGradient sky(0, 10, 0, 20);
    sky.setColorAt(0, QColor(120, 190, 255));
    sky.setColorAt(1, QColor(40, 110, 200));
    p.setBrush(sky);
    p.drawRect(QRectF(5, 10.5, 20, 10));
    // The pencil is drawn in its own coordinates: origin at (20, 20), turned 45 degrees
    // counter-clockwise, so its point (x -13) lies toward the lower left and the pink end toward
    // the upper right; restore returns to picture coordinates.
    p.save();
    p.translate(20, 20);
    p.rotate(-45);
    QLinearGradient wood(0, -3, 0, 3);
    wood.setColorAt(0, QColor(255, 220, 90));
    wood.setColorAt(1, QColor(230, 150, 20));
    p.setPen(QPen(QColor(120, 70, 10), 0.8));
    p.setBrush(wood);
    p.drawRect(QRectF(-8, -2.8, 15, 5.6));
    p.setBrush(QColor(240, 120, 130));
    p.drawRect(QRectF(7, -2.8, 3.5, 5.6));
    QPainterPath tip;
    tip.moveTo(-8, -2.8);
    tip.lineTo(-13, 0);
    tip.lineTo(-8, 2.8);
    tip.closeSubpath();
    p.setBrush(QColor(250, 225, 180));
    p.drawPath(tip);
    p.setBrush(QColor(40, 40, 40));
    p.setPen(Qt::NoPen);
    // The dot at the pencil's point.
    p.drawEllipse(QPointF(-12, 0), 1.2, 1.2);
    p.restore();
}

void paintStart(QPainter& p, const QRectF& r) {
    // An orange badge of radius 13.5 around (16, 16), from 2.5 to 29.5.
    paintBadge(p, r.center(), 13.5, QColor(255, 196, 90), SkinColors::AccentDark);
    QPainterPath tri;
    // The play triangle spans x 12.5 to 23.5 and y 9 to 23.
    tri.moveTo(12.5, 9);
    tri.lineTo(23.5, 16);
    tri.lineTo(12.5, 23);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(tri);
    // Gloss inset 4 at the sides and 2 at the top, over the upper half of the badge.
    paintGloss(p, r.adjusted(4, 2, -4, 0), 12);
}

void paintExit(QPainter& p, const QRectF& r) {
    paintBadge(p, r.center(), 13.5, QColor(255, 120, 100), QColor(170, 20, 20));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree, counter-clockwise from three o'clock: starting at 125 and
    // sweeping 290 ends at 55, leaving a gap from 55 to 125 at the top, where the stem is drawn.
    p.drawArc(QRectF(9, 9.5, 14, 14), 125 * 16, 290 * 16);
    p.drawLine(QPointF(16, 7.5), QPointF(16, 16));
    paintGloss(p, r.adjusted(4, 2, -4, 0), 12);
}

// --- small glyphs ---

void paintGlyphBox(QPainter& p, const QRectF& r, bool plus) {
    // An 11 x 11 box centred in the picture; the minus is always drawn, the vertical stroke only
    // for the collapsed (plus) glyph.
    QRectF box(r.center().x() - 5.5, r.center().y() - 5.5, 11, 11);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(208, 218, 236));
    p.setPen(QPen(SkinColors::FocusFrame, 1));
    p.setBrush(g);
    p.drawRoundedRect(box, 2, 2);
    p.setPen(QPen(QColor(30, 60, 120), 1.6));
    p.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.right() - 3, box.center().y()));
    if (plus)
        p.drawLine(QPointF(box.center().x(), box.top() + 3), QPointF(box.center().x(), box.bottom() - 3));
}

void paintGroupFlash(QPainter& p, const QRectF& r) {
    paintBadge(p, r.center(), 8.5, QColor(255, 90, 70), QColor(180, 20, 20));
    QPainterPath bolt;
    // The bolt's outline in 20 x 20 picture coordinates, over the red badge.
    bolt.moveTo(11.5, 4.5);
    bolt.lineTo(6.5, 11);
    bolt.lineTo(9.8, 11);
    bolt.lineTo(8.5, 15.5);
    bolt.lineTo(13.5, 9);
    bolt.lineTo(10.2, 9);
    bolt.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(bolt);
}

void paintGroupVideo(QPainter& p, const QRectF&) {
    QLinearGradient g(0, 3, 0, 17);
    g.setColorAt(0, QColor(90, 150, 230));
    g.setColorAt(1, QColor(20, 70, 160));
    p.setPen(QPen(QColor(15, 40, 90), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2.5, 3.5, 15, 13), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Four holes 3.5 apart along the top and bottom of the frame, then a small play triangle in
    // its middle.
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(4 + i * 3.5, 4.8, 1.8, 1.6));
        p.drawRect(QRectF(4 + i * 3.5, 13.6, 1.8, 1.6));
    }
    QPainterPath tri;
    tri.moveTo(8, 7.8);
    tri.lineTo(12.5, 10);
    tri.lineTo(8, 12.2);
    tri.closeSubpath();
    p.drawPath(tri);
}

void paintGroupAudio(QPainter& p, const QRectF& r) {
    paintBadge(p, r.center(), 8.5, QColor(110, 215, 110), QColor(20, 130, 50));
    p.setPen(QPen(Qt::white, 1.6));
    // Two stems, a beam between their tops and two oval heads: a pair of notes.
    p.drawLine(QPointF(8.3, 13.5), QPointF(8.3, 6));
    p.drawLine(QPointF(13.3, 12), QPointF(13.3, 4.8));
    p.setBrush(Qt::white);
    QPainterPath beam;
    beam.moveTo(8.3, 6);
    beam.lineTo(13.3, 4.5);
    beam.lineTo(13.3, 6.3);
    beam.lineTo(8.3, 7.8);
    beam.closeSubpath();
    p.drawPath(beam);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(6.8, 13.8), 2.1, 1.6);
    p.drawEllipse(QPointF(11.8, 12.3), 2.1, 1.6);
}

// A box with its lid: the formats that keep a title whole.
void paintGroupArchive(QPainter& p, const QRectF&) {
    QLinearGradient g(0, 4, 0, 17);
    g.setColorAt(0, QColor(245, 205, 100));
    g.setColorAt(1, QColor(190, 130, 30));
    p.setPen(QPen(QColor(110, 70, 10), 1));
    p.setBrush(g);
    // The body first, then the wider lid above it, then a handle line on the body.
    p.drawRect(QRectF(3.5, 8.5, 13, 8));
    p.drawRect(QRectF(2.5, 4.5, 15, 4));
    p.setPen(QPen(QColor(110, 70, 10), 1.6));
    p.drawLine(QPointF(8, 11.5), QPointF(12, 11.5));
}

void paintTriangle(QPainter& p, const QRectF& r, bool up, QColor colour) {
    QPainterPath tri;
    // The triangle takes 70% of the width and 55% of the height, centred: for 9 x 6 that is 6.3 by
    // 3.3.
    double w = r.width() * 0.7, h = r.height() * 0.55;
    double cx = r.center().x(), cy = r.center().y();
    if (up) {
        tri.moveTo(cx - w / 2, cy + h / 2);
        tri.lineTo(cx + w / 2, cy + h / 2);
        tri.lineTo(cx, cy - h / 2);
    } else {
        tri.moveTo(cx - w / 2, cy - h / 2);
        tri.lineTo(cx + w / 2, cy - h / 2);
        tri.lineTo(cx, cy + h / 2);
    }
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(tri);
}

void paintDropButton(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(30, 60, 110), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPointF c = r.center();
    // A chevron 8 wide and 4 tall about the centre.
    p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
}

void paintMinimise(QPainter& p, const QRectF& r) {
    p.setPen(QPen(SkinColors::LightText, 2, Qt::SolidLine, Qt::RoundCap));
    // The line lies 4 pixels below the middle, 7 in from each side: for 24 x 24 it runs from x 7
    // to 17 at y 16.
    p.drawLine(QPointF(r.left() + 7, r.center().y() + 4), QPointF(r.right() - 7, r.center().y() + 4));
}

void paintCloseCross(QPainter& p, const QRectF& r) {
    p.setPen(QPen(SkinColors::LightText, 2, Qt::SolidLine, Qt::RoundCap));
    // Inset 7.5 on every side: in 24 x 24 the cross spans 7.5 to 16.5.
    QRectF b = r.adjusted(7.5, 7.5, -7.5, -7.5);
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomLeft());
}

// --- preview buttons (20 x 20 glyphs) ---

const QColor glyphColour(232, 240, 252);

void paintPlay(QPainter& p, const QRectF&) {
    QPainterPath tri;
    tri.moveTo(6, 3.5);
    tri.lineTo(16, 10);
    tri.lineTo(6, 16.5);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    p.drawPath(tri);
}

void paintPause(QPainter& p, const QRectF&) {
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    p.drawRoundedRect(QRectF(5, 4, 3.6, 12), 1, 1);
    p.drawRoundedRect(QRectF(11.4, 4, 3.6, 12), 1, 1);
}

void paintStop(QPainter& p, const QRectF&) {
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    p.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 1.5, 1.5);
}

void paintSkip(QPainter& p, bool forward) {
    p.save();
    // Backward mirrors the forward glyph: the translation and the -1 scale map x to 20 - x, so the
    // picture must be 20 wide.
    if (!forward) {
        p.translate(20, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    // Two triangles at x 3 and 9, each 6.5 wide, then the bar from 15.5 to 17.5.
    for (double x : {3.0, 9.0}) {
        QPainterPath tri;
        tri.moveTo(x, 5);
        tri.lineTo(x + 6.5, 10);
        tri.lineTo(x, 15);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.drawRect(QRectF(15.5, 5, 2, 10));
    p.restore();
}

void paintSnapshot(QPainter& p, const QRectF&) {
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    QPainterPath body;
    body.addRoundedRect(QRectF(2, 6, 16, 11), 2, 2);
    // The body and the viewfinder bump form one path, so one subtraction cuts the lens from both.
    body.addRoundedRect(QRectF(6.5, 3.5, 7, 4), 1, 1);
    QPainterPath lens;
    lens.addEllipse(QPointF(10, 11.5), 3.6, 3.6);
    // The cut-out disc of radius 3.6 with a disc of radius 2 drawn back inside leaves a ring of
    // background around the lens.
    p.drawPath(body.subtracted(lens));
    p.drawEllipse(QPointF(10, 11.5), 2, 2);
}

void paintSpeaker(QPainter& p, bool muted) {
    p.setPen(Qt::NoPen);
    p.setBrush(glyphColour);
    QPainterPath sp;
    sp.moveTo(3, 8);
    sp.lineTo(7, 8);
    sp.lineTo(12, 4);
    sp.lineTo(12, 17);
    sp.lineTo(7, 13);
    sp.lineTo(3, 13);
    sp.closeSubpath();
    p.drawPath(sp);
    p.setBrush(Qt::NoBrush);
    // The speaker body is always drawn; muted adds a red cross, otherwise two arcs.
    if (muted) {
        p.setPen(QPen(QColor(255, 120, 100), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 8), QPointF(21, 14));
        p.drawLine(QPointF(21, 8), QPointF(15, 14));
    } else {
        p.setPen(QPen(glyphColour, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Arcs from -50 to +50 degrees face right; the second, larger one sits farther out.
        p.drawArc(QRectF(9, 6.5, 7, 8), -50 * 16, 100 * 16);
        p.drawArc(QRectF(9, 3.5, 12, 14), -50 * 16, 100 * 16);
    }
}

// --- track bars ---

// The groove of a track bar: its frame, the fill inside is drawn by the bar itself.
void paintTrackGroove(QPainter& p, const QRectF& r) {
    // A radius of half the height gives round ends.
    const double radius = r.height() / 2;
    p.setPen(QPen(SkinColors::PanelLine, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on pixel centres inside the rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void paintTrackThumb(QPainter& p, const QRectF& r) {
    // The highlight sits 2 pixels up and left of the centre.
    QRadialGradient g(r.center() - QPointF(2, 2), r.width() / 2);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, SkinColors::TrackDone);
    p.setPen(QPen(SkinColors::PanelLine, 1));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
}

// --- larger pictures ---

void paintAppIcon(QPainter& p, const QRectF& r) {
    // Drawn on a 64 x 64 grid scaled to the target width: 64 wide gives s 1, the 26-pixel mark of
    // the main background 0.40625.
    double s = r.width() / 64.0;
    p.save();
    // Translate comes before scale so the offset stays in target pixels; restore undoes both for
    // the caller.
    p.translate(r.topLeft());
    p.scale(s, s);
    QLinearGradient back(0, 0, 0, 64);
    back.setColorAt(0, QColor(62, 112, 180));
    back.setColorAt(1, QColor(18, 40, 74));
    p.setPen(QPen(QColor(12, 28, 52), 1.5));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    paintDisc(p, QPointF(29, 30), 20);
    QPainterPath arrow;
    arrow.moveTo(36, 42);
    arrow.lineTo(48, 42);
    arrow.lineTo(48, 36);
    arrow.lineTo(60, 47);
    arrow.lineTo(48, 58);
    arrow.lineTo(48, 52);
    arrow.lineTo(36, 52);
    arrow.closeSubpath();
    QLinearGradient ag(0, 36, 0, 58);
    ag.setColorAt(0, QColor(255, 200, 100));
    ag.setColorAt(1, SkinColors::AccentDark);
    p.setPen(QPen(QColor(120, 50, 0), 1));
    p.setBrush(ag);
    p.drawPath(arrow);
    // The gloss comes last so it lies over the disc and the arrow.
    paintGloss(p, QRectF(2, 2, 60, 60), 12);
    p.restore();
}

void paintStartBelow(QPainter& p, const QRectF& r) {
    // An emblem: a disc turning into a film strip.
    QRectF pill = r.adjusted(2, 6, -2, -6);
    QLinearGradient g(pill.topLeft(), pill.bottomLeft());
    g.setColorAt(0, QColor(52, 96, 158));
    g.setColorAt(1, QColor(20, 44, 80));
    p.setPen(QPen(SkinColors::PanelLine, 1.2));
    p.setBrush(g);
    p.drawRoundedRect(pill, 14, 14);
    // The disc at the left, the arrow from x 58 to 78, the film strip from 84 to 116: a
    // left-to-right sequence.
    paintDisc(p, QPointF(r.left() + 32, r.center().y()), 21);
    QPainterPath arrow;
    double y = r.center().y();
    arrow.moveTo(58, y - 4);
    arrow.lineTo(68, y - 4);
    arrow.lineTo(68, y - 10);
    arrow.lineTo(78, y);
    arrow.lineTo(68, y + 10);
    arrow.lineTo(68, y + 4);
    arrow.lineTo(58, y + 4);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(SkinColors::Accent);
    p.drawPath(arrow);
    // The strip is 34 tall, centred on the band: at 73 high, y runs from 19.5 to 53.5.
    QRectF film(84, y - 17, 32, 34);
    p.setBrush(QColor(20, 24, 32));
    p.setPen(QPen(QColor(200, 210, 230), 1));
    p.drawRoundedRect(film, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 236, 246));
    // Five holes per edge, 6.4 apart, with two picture frames between them.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(film.left() + 2, film.top() + 3 + i * 6.4, 3, 3.4));
        p.drawRect(QRectF(film.right() - 5, film.top() + 3 + i * 6.4, 3, 3.4));
    }
    QLinearGradient frame(0, film.top(), 0, film.bottom());
    frame.setColorAt(0, QColor(120, 190, 255));
    frame.setColorAt(1, QColor(40, 100, 200));
    p.setBrush(frame);
    p.drawRect(QRectF(film.left() + 7, film.top() + 4, film.width() - 14, 12));
    p.drawRect(QRectF(film.left() + 7, film.top() + 18, film.width() - 14, 12));
    paintGloss(p, pill, 14);
}

void paintListBack(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(226, 234, 248));
    p.fillRect(r, g);
    p.setPen(QPen(QColor(214, 224, 242), 1));
    // Ruled lines every 22 pixels, starting 22 below the top and stopping before the bottom edge.
    for (double y = r.top() + 22; y < r.bottom(); y += 22)
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    // The disc is slightly see-through; opacity returns to 1 before the badge and the text.
    p.setOpacity(0.9);
    paintDisc(p, QPointF(r.center().x(), r.top() + 105), 58);
    p.setOpacity(1.0);
    // A 40 x 40 square whose centre carries the plus badge, at the disc's lower right.
    QRectF plus(r.center().x() + 28, r.top() + 128, 40, 40);
    paintBadge(p, plus.center(), 18, QColor(120, 220, 90), QColor(40, 150, 40));
    paintPlus(p, plus.center(), 8.5, 4.5, Qt::white);
    p.setPen(QColor(36, 64, 110));
    p.setFont(skinFont(17, true));
    p.drawText(QRectF(r.left(), r.top() + 182, r.width(), 26), Qt::AlignCenter,
               QStringLiteral("No titles yet"));
    p.setPen(QColor(86, 108, 146));
    p.setFont(skinFont(12.5));
    // The hint wraps within the width less 20 on each side.
    p.drawText(QRectF(r.left() + 20, r.top() + 210, r.width() - 40, 44), Qt::AlignHCenter | Qt::TextWordWrap,
               QStringLiteral("Press \u201cAdd DVD\u201d and choose a drive, a disc folder or an ISO image "
                              "to list its titles here."));
}

void paintCover(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(46, 92, 158));
    g.setColorAt(0.6, SkinColors::WindowBack);
    g.setColorAt(1, QColor(10, 24, 46));
    p.fillRect(r, g);
    // Light rays behind the disc.
    QPointF centre(r.left() + 104, r.top() + 112);
    p.setPen(Qt::NoPen);
    // Twelve wedges, every 30 degrees from 8; each runs 190 pixels out, 28 wide at its end, and
    // fades to nothing.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 30 + 8);
        QLinearGradient ray(0, 0, 190, 0);
        ray.setColorAt(0, withAlpha(QColor(160, 200, 255), 70));
        ray.setColorAt(1, withAlpha(QColor(160, 200, 255), 0));
        p.setBrush(ray);
        QPainterPath wedge;
        wedge.moveTo(0, 0);
        wedge.lineTo(190, -14);
        wedge.lineTo(190, 14);
        wedge.closeSubpath();
        p.drawPath(wedge);
        p.restore();
    }
    // A soft glow of radius 90 under the disc.
    QRadialGradient glow(centre, 90);
    glow.setColorAt(0, withAlpha(QColor(140, 190, 255), 120));
    glow.setColorAt(1, withAlpha(QColor(140, 190, 255), 0));
    p.setBrush(glow);
    p.drawEllipse(centre, 90, 90);
    paintDisc(p, centre, 64);
    p.setPen(Qt::white);
    p.setFont(skinFont(25, true));
    // The text column starts at x 188, right of the disc's edge at 104 + 64 = 168, and stops 8
    // short of the right.
    p.drawText(QRectF(r.left() + 188, r.top() + 62, r.width() - 196, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quintor"));
    p.setPen(SkinColors::Accent);
    p.setFont(skinFont(17, true));
    p.drawText(QRectF(r.left() + 188, r.top() + 96, r.width() - 196, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("DVD to FLV"));
    p.setPen(SkinColors::DimText);
    p.setFont(skinFont(12));
    p.drawText(QRectF(r.left() + 188, r.top() + 122, r.width() - 196, 40), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Rip your discs to video\nand audio files"));
    p.setPen(withAlpha(SkinColors::LightText, 160));
    p.setFont(skinFont(10));
    // The status line sits at the bottom right, 12 from the edge.
    p.drawText(QRectF(r.left(), r.bottom() - 26, r.width() - 12, 18), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Starting\u2026"));
    p.setPen(QPen(withAlpha(Qt::white, 60), 1));
    p.setBrush(Qt::NoBrush);
    // A faint white frame on the half pixel, so it lands on the outermost pixels.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void paintPanel(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(36, 72, 120));
    g.setColorAt(1, QColor(26, 56, 98));
    p.setPen(QPen(SkinColors::PanelLine, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 7, 7);
}

void paintMainBack(QPainter& p, const QRectF& r) {
    // The whole picture is filled, then bands at fixed heights: the title from 0 to 31 with a
    // light line at 31, the menu from 32 to 60, the tool bar from 61.5 to 123.5.
    p.fillRect(r, SkinColors::WindowBack);
    // Title band with a glossy edge.
    QLinearGradient title(0, 0, 0, 31);
    title.setColorAt(0, QColor(58, 104, 170));
    title.setColorAt(1, QColor(22, 48, 86));
    p.fillRect(QRectF(0, 0, r.width(), 31), title);
    p.fillRect(QRectF(0, 31, r.width(), 1), QColor(90, 136, 198));
    // Menu band.
    QLinearGradient menu(0, 32, 0, 60);
    menu.setColorAt(0, QColor(30, 62, 106));
    menu.setColorAt(1, QColor(24, 52, 91));
    p.fillRect(QRectF(0, 32, r.width(), 28), menu);
    // Tool bar band.
    QLinearGradient bar(0, 61, 0, 123);
    bar.setColorAt(0, QColor(44, 84, 138));
    bar.setColorAt(1, QColor(28, 60, 104));
    p.setPen(QPen(SkinColors::PanelLine, 1));
    p.setBrush(bar);
    // The tool bar is 900 wide from x 4.5, which fits the 914 width of its entry.
    p.drawRoundedRect(QRectF(4.5, 61.5, 900, 62), 8, 8);
    // The product's word mark at the right of the tool bar.
    p.save();
    // A faded disc behind the word mark; save and restore keep the opacity from reaching the text.
    p.setOpacity(0.35);
    paintDisc(p, QPointF(860, 92), 24);
    p.restore();
    p.setPen(QColor(236, 242, 250));
    p.setFont(skinFont(24, true));
    p.drawText(QRectF(640, 66, 190, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Quintor"));
    p.setPen(SkinColors::Accent);
    p.setFont(skinFont(12, true));
    p.drawText(QRectF(640, 95, 190, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("DVD RIPPER"));
    // Two columns, x 4.5 to 502.5 and 506.5 to 904.5, and two rows, y 124.5 to 474.5 and 477.5 to
    // 557.5.
    paintPanel(p, QRectF(4.5, 124.5, 498, 350));   // sources
    paintPanel(p, QRectF(506.5, 124.5, 398, 350)); // preview
    paintPanel(p, QRectF(4.5, 477.5, 498, 80));    // output rows
    paintPanel(p, QRectF(506.5, 477.5, 398, 80));  // emblem
    // The product mark in the title band.
    paintAppIcon(p, QRectF(16, 3, 26, 26));
    p.setPen(QPen(QColor(8, 20, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

const std::vector<TPictureSpec>& pictureSpecs() {
    // Built once, on the first call; the order here is the order SkinPictureFileNames returns.
    static const std::vector<TPictureSpec> specs = {
        {"lvBack.bmp", {477, 299}, paintListBack},
        {"devurezorev.jpg", {399, 239}, paintCover},
        {"main_back.png", {914, 566}, paintMainBack},
        {"app_icon.png", {64, 64}, paintAppIcon},
        {"btnAddDVD.png", {32, 32}, paintAddDvd},
        {"btnClear.png", {32, 32}, paintClear},
        {"btnSettings.png", {32, 32}, paintSettings},
        {"btnEdit.png", {32, 32}, paintEdit},
        {"btnStart.png", {32, 32}, paintStart},
        {"btnExit.png", {32, 32}, paintExit},
        {"btnStartBelow.png", {125, 73}, paintStartBelow},
        {"btnSmall.png", {24, 24}, paintMinimise},
        {"btnClose.png", {24, 24}, paintCloseCross},
        {"imgbtn1.png", {16, 16}, paintDropButton},
        {"arrow_up.png",
         {9, 6},
         [](QPainter& p, const QRectF& r) { paintTriangle(p, r, true, glyphColour); }},
        {"arrow_down.png",
         {9, 6},
         [](QPainter& p, const QRectF& r) { paintTriangle(p, r, false, glyphColour); }},
        {"glyph_collapsed.png", {20, 20}, [](QPainter& p, const QRectF& r) { paintGlyphBox(p, r, true); }},
        {"glyph_expanded.png", {20, 20}, [](QPainter& p, const QRectF& r) { paintGlyphBox(p, r, false); }},
        {"group0.png", {20, 20}, paintGroupFlash},
        {"group1.png", {20, 20}, paintGroupVideo},
        {"group2.png", {20, 20}, paintGroupAudio},
        {"group3.png", {20, 20}, paintGroupArchive},
        {"imgbtnPrevious.png", {20, 20}, [](QPainter& p, const QRectF&) { paintSkip(p, false); }},
        {"imgbtnPlay.png", {20, 20}, paintPlay},
        {"imgbtnPause.png", {20, 20}, paintPause},
        {"imgbtnStop.png", {20, 20}, paintStop},
        {"imgbtnNext.png", {20, 20}, [](QPainter& p, const QRectF&) { paintSkip(p, true); }},
        {"imgbtnSnap.png", {20, 20}, paintSnapshot},
        {"mute0.png", {24, 21}, [](QPainter& p, const QRectF&) { paintSpeaker(p, false); }},
        {"mute1.png", {24, 21}, [](QPainter& p, const QRectF&) { paintSpeaker(p, true); }},
        {"imgPreviewTrack.png", {378, 12}, paintTrackGroove},
        {"imgVolumeTrack.png", {81, 8}, paintTrackGroove},
        {"imglistpreViewTrack0.png", {15, 15}, paintTrackThumb},
    };
    return specs;
}

const TPictureSpec* findSpec(const QString& fileName) {
    for (const TPictureSpec& spec : pictureSpecs())
        if (fileName.compare(QLatin1String(spec.FileName), Qt::CaseInsensitive) == 0) return &spec;
    return nullptr;
}

} // namespace

QStringList SkinPictureFileNames() {
    // The names as they are spelt in the table.
    QStringList names;
    for (const TPictureSpec& spec : pictureSpecs())
        names << QString::fromLatin1(spec.FileName);
    return names;
}

QSize SkinPictureSize(const QString& fileName) {
    const TPictureSpec* spec = findSpec(fileName);
    // An invalid, empty QSize for a name the table lacks.
    return spec ? spec->Size : QSize();
}

QImage PaintSkinPicture(const QString& fileName) {
    const TPictureSpec* spec = findSpec(fileName);
    // A null image when the table lacks the name.
    if (!spec) return {};
    // ".bmp" and ".jpg" pictures get no alpha and a white ground, the others start transparent;
    // unlike the lookup, this suffix test matches only lowercase.
    bool opaque = fileName.endsWith(QLatin1String(".bmp")) || fileName.endsWith(QLatin1String(".jpg"));
    QImage image(spec->Size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter p(&image);
    // The routines use fractional coordinates, so edges and text are smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Each routine gets the whole image as its rectangle.
    spec->Paint(p, QRectF(QPointF(0, 0), QSizeF(spec->Size)));
    // Painting is ended before the image is returned.
    p.end();
    return image;
}
