// The graphic kinds that the image views hold. Nothing in pictures/ uses Qt: the views draw a
// graphic through the bitmap that DrawingBitmap() hands out.
#pragma once

#include <memory>
#include <string>

class TBitmap;

class TGraphic {
public:
    virtual ~TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    // The class name that assignment failures report ("TBitmap", "TJPEGImage").
    virtual const char* ClassName() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Reads the whole file; on failure throws and leaves this graphic as it was.
    virtual void LoadFromFile(const std::string& path) = 0;
    // A new graphic of this kind holding what this one's last load read, as a new load of the
    // same file would make it, without reading the file again. For a graphic not changed since.
    virtual std::unique_ptr<TGraphic> LoadedCopy() const = 0;
    // Writes this graphic in its own kind, whatever the path's extension.
    virtual void SaveToFile(const std::string& path) = 0;
    // Takes the content of another graphic; `source` may be null. Throws EConvertError for a
    // source this kind cannot take.
    virtual void Assign(const TGraphic* source) = 0;

    // The pixels a view draws, produced on demand (a JPEG picture decodes here once and keeps the
    // result). May throw on the first request; a later request after a failure gets an empty
    // bitmap without an error.
    virtual const TBitmap& DrawingBitmap() = 0;

    // The pixels a bitmap takes when it is assigned this graphic, or null for a graphic whose
    // content a bitmap cannot take. A JPEG picture hands over its decoded bitmap, decoding first
    // when it has none (and throwing what decoding throws): that changes only its own cache of the
    // pixels its data and settings decide, so the call is const.
    virtual const TBitmap* BitmapForAssign() const { return nullptr; }

protected:
    TGraphic() = default;
};
