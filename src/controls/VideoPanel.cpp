/*
 * Callers hand the panel decoded pictures or changes to a pixel canvas, and the panel copies them
 * and posts the drawing to the main thread with PostMainThreadCall. ShowPicture packs three planes
 * into one owned buffer, and present converts that buffer with scaler_ into picture_. FillRect and
 * UpdateRect work on canvas_, which SetVideoMode allocates; canvasLock_ guards it, and UpdateRect
 * posts a copy of it. Either path sets pictureRect_ and calls update(), and paintEvent then draws
 * picture_ scaled into pictureRect_ over the background colour.
 */
#include "VideoPanel.h"

#include "MainThread.h"

#include <QPainter>
#include <QResizeEvent>
#include <cstring>

// Planes in Picture point into Pixels, so the copy owns every byte it refers to and outlives the
// caller's buffers.
struct TVideoPanel::TPictureCopy {
    std::vector<uint8_t> Pixels;
    TDisplayPicture Picture;
    TDisplayRect Target;
    int AreaWidth = 0;
    int AreaHeight = 0;
};

TVideoPanel::TVideoPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    SetBackground(Qt::black);
    // paintEvent fills the whole rect itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVideoPanel::SetBackground(const QColor& colour) {
    background_ = colour;
    QPalette filled = palette();
    filled.setColor(QPalette::Window, colour);
    setPalette(filled);
    update();
}

TVideoPanel::~TVideoPanel() {
    // Posted lambdas capture this, so pending calls for this panel are dropped before it goes
    // away.
    SetListener({});
    CancelMainThreadCalls(this);
}

void TVideoPanel::GetClientSize(int& Width, int& Height) {
    Width = width_;
    Height = height_;
}

bool TVideoPanel::SetVideoMode(int Width, int Height) {
    areaWidth_ = Width;
    areaHeight_ = Height;
    std::lock_guard guard(canvasLock_);
    // The canvas is at least 1x1, so SetVideoMode(0, 0) still gives a usable image.
    canvas_ = QImage(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB32);
    canvas_.fill(Qt::black);
    return true;
}

void TVideoPanel::ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) {
    auto copy = std::make_shared<TPictureCopy>();
    // The second and third planes are half size, rounded up: a 641x481 picture gives 321x241.
    const int chromaWidth = (Picture.Width + 1) / 2;
    const int chromaHeight = (Picture.Height + 1) / 2;
    const int widths[3] = {Picture.Width, chromaWidth, chromaWidth};
    const int heights[3] = {Picture.Height, chromaHeight, chromaHeight};
    // One luma plane plus two chroma planes: a 4x3 picture needs 12 + 2*2*2 = 20 bytes.
    copy->Pixels.resize(static_cast<size_t>(Picture.Width) * Picture.Height +
                        2 * static_cast<size_t>(chromaWidth) * chromaHeight);
    uint8_t* out = copy->Pixels.data();
    for (int plane = 0; plane < 3; ++plane) {
        copy->Picture.Planes[plane] = out;
        copy->Picture.LineSizes[plane] = widths[plane];
        // Rows are copied tightly, so each line size is the plane width even when the source
        // stride is larger.
        for (int y = 0; y < heights[plane]; ++y, out += widths[plane])
            std::memcpy(out, Picture.Planes[plane] + static_cast<ptrdiff_t>(y) * Picture.LineSizes[plane],
                        widths[plane]);
    }
    copy->Picture.Width = Picture.Width;
    copy->Picture.Height = Picture.Height;
    copy->Target = Target;
    copy->AreaWidth = areaWidth_;
    copy->AreaHeight = areaHeight_;
    PostMainThreadCall(this, [this, copy] { present(*copy); });
}

void TVideoPanel::FillRect(const TDisplayRect& Rect, uint32_t Color) {
    std::lock_guard guard(canvasLock_);
    if (canvas_.isNull()) return;
    // The rect is clipped to the canvas; if nothing overlaps, the loop runs zero times.
    const QRect area = QRect(Rect.Left, Rect.Top, Rect.Width, Rect.Height).intersected(canvas_.rect());
    const QRgb colour = 0xff000000u | Color;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        std::fill(row + area.left(), row + area.right() + 1, colour);
    }
}

void TVideoPanel::UpdateRect(const TDisplayRect&) {
    QImage canvas;
    {
        std::lock_guard guard(canvasLock_);
        // The copy is taken under the lock, so a later FillRect cannot change the image after it
        // has been posted.
        canvas = canvas_.copy();
    }
    PostMainThreadCall(this, [this, canvas] { presentCanvas(canvas); });
}

QRect TVideoPanel::toPanel(const TDisplayRect& rect) const {
    // Without a video mode the ratio is 1. With a 320x240 area on a 640x480 panel, (10,10,100,50)
    // maps to (20,20,200,100).
    const int areaWidth = areaWidth_ > 0 ? areaWidth_.load() : width();
    const int areaHeight = areaHeight_ > 0 ? areaHeight_.load() : height();
    const double sx = static_cast<double>(width()) / areaWidth;
    const double sy = static_cast<double>(height()) / areaHeight;
    return QRect(qRound(rect.Left * sx), qRound(rect.Top * sy), qRound(rect.Width * sx),
                 qRound(rect.Height * sy));
}

void TVideoPanel::present(const TPictureCopy& copy) {
    const QRect target = toPanel(copy.Target);
    // An empty target leaves the previous picture shown.
    if (target.isEmpty()) return;
    // Whoever wants the picture gets it at its own size, and the panel draws that scaled; else it is
    // converted at the size shown. The buffer is used again while the size stays.
    const QSize size = OnPicture ? QSize(copy.Picture.Width, copy.Picture.Height) : target.size();
    if (picture_.size() != size || picture_.format() != QImage::Format_RGB32)
        picture_ = QImage(size, QImage::Format_RGB32);
    if (picture_.isNull() ||
        !scaler_.ToRgb32(copy.Picture, picture_.bits(), static_cast<int>(picture_.bytesPerLine()),
                         picture_.width(), picture_.height()))
        return;
    pictureRect_ = target;
    ++drawn_;
    update();
    if (OnPicture) OnPicture(picture_, pictureRect_);
}

void TVideoPanel::presentCanvas(const QImage& canvas) {
    picture_ = canvas;
    // The canvas always covers the whole panel.
    pictureRect_ = rect();
    ++drawn_;
    update();
}

void TVideoPanel::Clear() {
    // Queued presentations are dropped first, so an older picture cannot reappear after the clear.
    CancelMainThreadCalls(this);
    picture_ = QImage();
    pictureRect_ = QRect();
    update();
}

QImage TVideoPanel::Shown() const {
    QImage shown(size(), QImage::Format_RGB32);
    shown.fill(background_);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect_, picture_);
    return shown;
}

void TVideoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull()) painter.drawImage(pictureRect_, picture_);
}

void TVideoPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    width_ = event->size().width();
    height_ = event->size().height();
    // GetClientSize reports these stored values.
    NotifyResize(width_, height_);
}
