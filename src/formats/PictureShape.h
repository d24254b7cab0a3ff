// The shape of the picture in an output frame: the display aspect the frame is made for (square pixels,
// or the 4:3 or 16:9 of formats that prescribe their pixel shape), and how a source area of its own
// display aspect fills that frame, with bars (letterbox) or cut to it (pan and scan).
#pragma once

#include "DvdRecords.h"

#include <string>

struct TPictureCrop {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};

struct TPictureSource {
    int Width = 0; // stored size
    int Height = 0;
    double DisplayAspect = 0.0; // of the whole stored picture
    TPictureCrop Crop;

    // Display aspect of the area the crop leaves; 0 when there is none.
    double AreaAspect() const;
};

// The display aspect of a source title: its stream's (stored size times sample aspect) when the stream
// has one (streamAspect > 0), else the title's 4:3 or 16:9 flag.
double TitleDisplayAspect(const TDvdTitleInfo& title, double streamAspect);

struct TFrameAspect {
    int Width = 0; // the ratio Width : Height
    int Height = 1;
    double Value() const { return Height > 0 ? static_cast<double>(Width) / Height : 0.0; }
    std::string Text() const { return std::to_string(Width) + ":" + std::to_string(Height); }
};

// The display aspect of a width x height output frame of the encoder: square pixels ("width:height"),
// unless the encoder prescribes its pixel shape at this size (DV, MPEG-2 at DVD sizes, MPEG-1 at VCD
// sizes); then 4:3 or 16:9, whichever is nearer to the picture's areaAspect and allowed.
TFrameAspect OutputFrameAspect(const std::string& encoder, int width, int height, double areaAspect);

struct TLetterbox {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};
// The bars that fit a picture of areaAspect into a width x height frame shown at frameAspect: at the top
// and bottom of a wider picture, at the sides of a narrower one, none when the shapes agree.
TLetterbox LetterboxPaddings(double areaAspect, int width, int height, double frameAspect);

struct TFrameSize {
    int Width = 0;
    int Height = 0;
};
// The largest frame of square pixels within width x height that shows a picture of areaAspect without
// bars: the full width or the full height, the other side even (at least 2). The frame itself when the
// shape is unknown.
TFrameSize FrameOfShape(double areaAspect, int width, int height);

// The source's crop grown evenly on both sides of the direction in which its area is too wide or too
// tall, so that the area left is shown at frameAspect.
TPictureCrop PanAndScanCrop(const TPictureSource& source, double frameAspect);
