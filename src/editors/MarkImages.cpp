/*
 * Builds the editor's layer pictures. A text coverage mask is painted into an ARGB image, either
 * blended onto an opaque background or kept as per-pixel alpha, and a picture file is read and
 * converted to a 32-bit format. It also converts colours between QColor and the mark colour type.
 */
#include "MarkImages.h"

#include <QImageReader>

QImage TextLayerImage(const TTextMask& mask, QColor text, std::optional<QColor> background, QSize box) {
    if (box.isEmpty()) box = QSize(mask.Width, mask.Height);
    QImage image(box, QImage::Format_ARGB32);
    image.fill(background ? *background : QColor(Qt::transparent));
    // Only the overlap of box and mask is painted: a box larger than the mask keeps its fill
    // beyond the mask, and a smaller one crops the mask.
    const int width = std::min(box.width(), mask.Width);
    const int height = std::min(box.height(), mask.Height);
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* coverage = mask.Coverage.data() + static_cast<size_t>(y) * mask.Width;
        for (int x = 0; x < width; ++x) {
            const int a = coverage[x];
            if (a == 0) continue;
            if (background) {
                const QColor back = QColor::fromRgb(pixel[x]);
                // A rounded linear blend by coverage: with a = 128, from 0 and to 255 gives (0 +
                // 32640 + 127) / 255 = 128.
                auto mix = [a](int from, int to) { return (from * (255 - a) + to * a + 127) / 255; };
                pixel[x] = qRgb(mix(back.red(), text.red()), mix(back.green(), text.green()),
                                mix(back.blue(), text.blue()));
            } else {
                // Without a background the text colour keeps full strength and the coverage
                // becomes its alpha, unpremultiplied as Format_ARGB32 expects.
                pixel[x] = qRgba(text.red(), text.green(), text.blue(), a);
            }
        }
    }
    return image;
}

QImage PictureLayerImage(const QString& fileName, QString& errorText) {
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull()) {
        errorText = fileName + QStringLiteral(": ") + reader.errorString();
        return {};
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

TWmColor WmColorOf(const QColor& color) {
    return {static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
            static_cast<uint8_t>(color.blue())};
}

QColor QColorOf(TWmColor color) {
    return QColor(color.R, color.G, color.B);
}
