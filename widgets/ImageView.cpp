#include "widgets/ImageView.h"

#include "pictures/Bitmap.h"
#include "pictures/Graphic.h"
#include "pictures/JPEGImage.h"
#include "widgets/Application.h"
#include "widgets/Placement.h"

#include <QImage>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The part `area` of the bitmap as an image over the bitmap's own rows, without copying them;
// the rows lie RowBytes() apart in one block.
QImage ImageOf(const TBitmap& bitmap, const QRect& area) {
    const int bytesPerPixel = TBitmap::BytesPerPixel(bitmap.PixelFormat());
    const uchar* first = bitmap.ScanLine(area.top()) + area.left() * bytesPerPixel;
    const auto stride = static_cast<qsizetype>(bitmap.RowBytes());
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pfDevice: // B G R 255 in memory is 0xffRRGGBB
        return QImage(first, area.width(), area.height(), stride, QImage::Format_RGB32);
    case TPixelFormat::pf24bit:
        return QImage(first, area.width(), area.height(), stride, QImage::Format_BGR888);
    case TPixelFormat::pf8bit: {
        QImage image(first, area.width(), area.height(), stride, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (const TPaletteEntry& colour : bitmap.ColourTable())
            table.push_back(qRgb(colour[0], colour[1], colour[2]));
        image.setColorTable(table);
        return image;
    }
    }
    return {};
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
    picture_.SetOnChange([this] { PictureChanged(); });
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    AdjustSize();
}

void TImage::PictureChanged() {
    AdjustSize();
    update();
}

void TImage::AdjustSize() {
    if (!autoSize_)
        return;
    QRect bounds = ControlBounds(this);
    bounds.setSize(ShownSize());
    SetControlBounds(this, bounds);
}

QSize TImage::ShownSize() const {
    const QSize pixels(picture_.Width(), picture_.Height());
    const qreal units = PlacementUnitsPerPixel(parentWidget());
    const qreal ratio = devicePixelRatioF();
    if (units == ratio)
        return pixels;
    // Rounded up: a view a fraction of a pixel short would cut off the last row or column.
    const auto extent = [&](int length) {
        return static_cast<int>(std::ceil(length * units / ratio));
    };
    return QSize(extent(pixels.width()), extent(pixels.height()));
}

bool TImage::event(QEvent* event) {
    // The same picture takes another number of logical pixels on a screen of another ratio.
    if (ChangesPixelRatio(*event))
        PictureChanged();
    return QWidget::event(event);
}

void TImage::HoldUndecoded(bool hold) {
    holdUndecoded_ = hold;
    if (!hold)
        update();
}

void TImage::paintEvent(QPaintEvent* event) {
    TGraphic* graphic = picture_.Graphic();
    if (!graphic)
        return;
    const TBitmap* bitmap = nullptr;
    try {
        if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic);
            holdUndecoded_ && jpeg && !jpeg->HasBitmap())
            bitmap = &shown_;
        else
            shown_.Assign(bitmap = &graphic->DrawingBitmap());
    } catch (...) {
        // After this paint has ended: a modal box must not run inside it. Only the first request
        // fails; later paints get the empty bitmap, so the failure is reported once.
        QMetaObject::invokeMethod(
            this,
            [failure = std::current_exception()] {
                if (Application)
                    Application->HandleException(failure);
            },
            Qt::QueuedConnection);
        return;
    }
    QPainter painter(this);
    // Drawn in device pixels, so that no picture pixel is stretched over a fraction of another,
    // as a ratio such as 1.5 would. The picture begins on the device pixel nearest to where the
    // view's bounds put it, which may lie a fraction of a pixel inside the view.
    const QTransform toDevice = painter.deviceTransform();
    const QPoint origin = toDevice.map(ControlExactPosition(this) - QPointF(pos())).toPoint();
    const QRect exposed = toDevice.mapRect(QRectF(event->rect())).toAlignedRect();
    const QRect area = exposed.translated(-origin) & QRect(0, 0, bitmap->Width(), bitmap->Height());
    if (area.isEmpty())
        return;
    painter.setWorldTransform(toDevice.inverted());
    painter.drawImage(origin + area.topLeft(), ImageOf(*bitmap, area));
}
