// The arithmetic of the crop dialog: a frame fitted into the preview, and margins turned between preview
// and source pixels.
#pragma once

#include <QRect>
#include <cstdint>

// The rectangle of the area that shows a fw x fh frame at its shape: the full width centred vertically,
// or the full height centred horizontally. Empty for a frame without width or height.
QRect FitFrame(int fw, int fh, const QRect& area);

// A margin of the preview picture in source pixels: scaled by sourceSize / pictureSize, rounded (ties to
// even), then made even by dropping 1. 0 when either size is not positive.
int32_t SourceCropMargin(int32_t margin, int32_t sourceSize, int32_t pictureSize);

// A margin in source pixels as preview pixels of the picture: scaled by pictureSize / sourceSize and
// rounded (ties to even). 0 when either size is not positive.
int32_t PreviewCropMargin(int32_t margin, int32_t sourceSize, int32_t pictureSize);
