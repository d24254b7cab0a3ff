// The watermark editor's player display: each picture the player shows is converted to RGB at the
// frame's own size and handed to the interface thread (the newest replaces one not shown yet).
#pragma once

#include "PictureScaler.h"
#include "PlayerDisplay.h"

#include <QImage>

#include <functional>

class TPreviewDisplay : public TPlayerDisplay {
  public:
    TPreviewDisplay(int width, int height) : width_(width), height_(height) {}
    ~TPreviewDisplay() override;

    // On the interface thread: the picture and where the player placed it in the area.
    std::function<void(const QImage& picture, const TDisplayRect& target)> OnPicture;

    void GetClientSize(int& Width, int& Height) override;
    bool SetVideoMode(int Width, int Height) override;
    void ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) override;
    void FillRect(const TDisplayRect&, uint32_t) override {}
    void UpdateRect(const TDisplayRect&) override {}

  private:
    int width_;
    int height_;
    TPictureScaler scaler_;
};
