// Fixtures for the tests of pictures and of the views that show them: bitmaps filled from test
// images and read back, a graphic kind no picture takes, and a thumbnail as a rendering leaves it.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/Graphic.h"
#include "pictures/JPEGImage.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>

namespace testkit {

// The format's name for the names of test rows: "Device", "24bit", "8bit".
std::string FormatName(TPixelFormat format);

// A test image of at most 216 colours, so that an 8-bit bitmap's palette holds them all.
RgbImage TestPaletteImage(int width, int height, unsigned seed);
// A bitmap of the given format holding the image's pixels (8 bits: a palette of the image's
// colours).
void FillBitmap(TBitmap& bitmap, const RgbImage& image, TPixelFormat format);
// The bitmap's pixels as red, green, blue, whatever its format.
RgbImage RgbOf(const TBitmap& bitmap);

// A black bitmap of that size in the device format, as a view's picture.
std::unique_ptr<TBitmap> BlackBitmap(int width, int height);

// A thumbnail as a rendering leaves it: a picture holding the pixels of a test image of that size
// and no bytes.
void Render(TJPEGImage& thumbnail, int width, int height);

// A graphic kind that neither a bitmap nor a JPEG picture can take.
class TMetafile : public TGraphic {
public:
    const char* ClassName() const override { return "TMetafile"; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void LoadFromFile(const std::string&) override {}
    std::unique_ptr<TGraphic> LoadedCopy() const override { return std::make_unique<TMetafile>(); }
    void SaveToFile(const std::string&) override {}
    void Assign(const TGraphic*) override {}
    const TBitmap& DrawingBitmap() override { return empty_; }

private:
    TBitmap empty_;
};

// Decodes with djpeg, as `djpeg <options> -pnm`; the bytes' file and the result's are made in
// `folder`.
RgbImage Djpeg(const TemporaryFolder& folder, const std::string& options, const Bytes& jpeg);

// The bitmap of `picture` loaded from a file of `jpeg` in `folder`: what a view decodes.
const TBitmap& DecodedFromFile(TJPEGImage& picture, const TemporaryFolder& folder,
                               const Bytes& jpeg);

// A hostile file made from a small real one (see also WithClaimedSize): a multi-scan stream whose
// first scan comes `copies` more times.
Bytes WithRepeatedFirstScan(const Bytes& jpeg, int copies);

// The bytes of a profile LittleCMS made, which is closed; a failure when there are none.
Bytes SavedProfile(cmsHPROFILE profile);
// Adobe RGB (1998) as a version 2 profile: its primaries, D65 and the gamma 563/256.
Bytes AdobeRgbProfile();

} // namespace testkit
