#include "Previewer.h"

#include "Bitmap.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PreviewWindow.h"

#include <QGuiApplication>
#include <QScreen>

TPreviewer::~TPreviewer() {
    CallInMainThread([this] { CloseWindow(); });
}

bool TPreviewer::ShowFrame(const TBitmap& graphic, int32_t frameNumber, int64_t time) {
    if (closed_) return false;
    graphic_ = &graphic;
    frameNumber_ = frameNumber;
    time_ = time;
    CallInMainThread([this] { DisplayFrame(); });
    graphic_ = nullptr;
    return !closed_;
}

void TPreviewer::DisplayFrame() {
    if (closed_ || !graphic_) return;
    const TBitmap& graphic = *graphic_;
    if (!window_) {
        window_ = new TPreviewWindow([this] { closed_ = true; });
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->resize(graphic.Width(), graphic.Height());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        window_->show();
    }
    window_->setWindowTitle(QString::fromStdString(DurationText(time_)));
    // The bitmap belongs to the job: the window keeps its own copy.
    const QImage view(graphic.Bits(), graphic.Width(), graphic.Height(), graphic.Stride(),
                      QImage::Format_BGR888);
    window_->SetPicture(view.copy());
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
