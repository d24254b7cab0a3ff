/*
 * A player display without a screen of its own: it reports the size given at construction, accepts
 * any positive video mode, and posts each picture to the interface thread as an RGB32 image.
 */
#include "PreviewDisplay.h"

#include "MainThread.h"

TPreviewDisplay::~TPreviewDisplay() {
    // Drops calls still queued for this object, whose lambdas capture this.
    CancelMainThreadCalls(this);
}

void TPreviewDisplay::GetClientSize(int& Width, int& Height) {
    Width = width_;
    Height = height_;
}

bool TPreviewDisplay::SetVideoMode(int Width, int Height) {
    return Width > 0 && Height > 0;
}

void TPreviewDisplay::ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) {
    QImage picture(Picture.Width, Picture.Height, QImage::Format_RGB32);
    if (picture.isNull() ||
        !scaler_.ToRgb32(Picture, picture.bits(), static_cast<int>(picture.bytesPerLine()), Picture.Width,
                         Picture.Height))
        return;
    // The converted image is captured by value into the queued call, and OnPicture runs later on
    // the main thread.
    PostMainThreadCall(this, [this, picture, Target] {
        if (OnPicture) OnPicture(picture, Target);
    });
}
