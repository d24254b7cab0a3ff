#include "Previewer.h"

#include "Bitmap.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PreviewWindow.h"

#include <QGuiApplication>
#include <QScreen>

TPreviewer::~TPreviewer() {
    CancelMainThreadCalls(this);
    // The job goes on at once; its window closes when the interface thread gets to it.
    if (IsMainThread())
        CloseWindow();
    else
        PostMainThreadCall(nullptr, [window = window_] { delete window.data(); });
}

bool TPreviewer::ShowFrame(const TBitmap& graphic, int32_t frameNumber, int64_t time) {
    if (*closed_) return false;
    // The job reuses its bitmap at once: the window gets its own copy, and a newer frame replaces one not
    // drawn yet.
    const QImage view(graphic.Bits(), graphic.Width(), graphic.Height(), graphic.Stride(),
                      QImage::Format_BGR888);
    if (IsMainThread())
        DisplayFrame(view.copy(), frameNumber, time);
    else
        PostMainThreadCall(this, [this, picture = view.copy(), frameNumber, time] {
            DisplayFrame(picture, frameNumber, time);
        });
    return !*closed_;
}

void TPreviewer::DisplayFrame(const QImage& picture, int32_t frameNumber, int64_t time) {
    if (*closed_) return;
    frameNumber_ = frameNumber;
    time_ = time;
    if (!window_) {
        window_ = new TPreviewWindow([closed = closed_] { *closed = true; });
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->resize(picture.size());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        window_->show();
    }
    window_->setWindowTitle(QString::fromStdString(DurationText(time)));
    window_->SetPicture(picture);
}

void TPreviewer::CloseWindow() {
    if (!window_) return;
    TPreviewWindow* window = window_;
    window_ = nullptr;
    delete window;
}

void TPreviewer::Install() {
    SetPreviewerFactory([] { return std::make_unique<TPreviewer>(); });
}
