// The view that shows a picture.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/Picture.h"

#include <QWidget>

// Shows its picture unscaled from its top-left corner, one picture pixel on one screen (device)
// pixel at any device pixel ratio. With AutoSize the view takes the picture's size, keeping its
// top-left corner, whenever the picture changes: inside a scroll box, which measures in screen
// pixels, the picture's size itself; elsewhere the logical pixels that hold it. A picture that
// fails to produce its pixels is not drawn; the failure goes to the application's error report
// once, after the paint that met it has ended.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    // Takes the picture's size (with AutoSize) and repaints, as a change of the picture does; for
    // a graphic whose content was changed in place, which sends no change notice.
    void PictureChanged();
    // While held, a JPEG picture whose pixels are not decoded yet is not decoded by the paint,
    // which draws the picture shown before in its place: the window keeps painting, with the
    // previous picture on screen, while it waits for that very decode elsewhere. Releasing
    // repaints the view.
    void HoldUndecoded(bool hold);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void AdjustSize();
    // The picture's size in the units of the view's placement.
    QSize ShownSize() const;

    TPicture picture_;
    bool autoSize_ = false;
    bool holdUndecoded_ = false;
    // The pixels of the last picture painted, sharing their storage, for a held view to draw
    // until its new picture is decoded.
    TBitmap shown_;
};
