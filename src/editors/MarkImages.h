// The pictures of the editor's mark layers: a text rendered as the conversion draws it, on its background
// or on nothing, and a picture file.
#pragma once

#include "TextRenderer.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

// The text's mask in the colour, in a box of the size (the mask's own when empty), filled with the
// background when there is one and transparent elsewhere.
QImage TextLayerImage(const TTextMask& mask, QColor text, std::optional<QColor> background, QSize box = {});

// The picture file, with its transparency; a null image and the reason in errorText when it cannot be read.
QImage PictureLayerImage(const QString& fileName, QString& errorText);

TWmColor WmColorOf(const QColor& color);
QColor QColorOf(TWmColor color);
