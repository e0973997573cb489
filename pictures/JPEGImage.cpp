/*
 * Keeps a JPEG picture as shared, unchanged file bytes (TJPEGData) plus this image's own bitmap,
 * decoded only when asked for. Decode caches the pixels, or the failure, on the shared data under
 * the settings that decided them. Images sharing that data through LoadedCopy or Assign therefore
 * reuse one decode while their settings match. Saving writes the loaded bytes unchanged, or first
 * encodes an assigned bitmap. The cache also holds one thumbnail, tied by PixelsId to the pixels
 * it was drawn from.
 */
#include "pictures/JPEGImage.h"

#include "pictures/FileContents.h"
#include "pictures/JpegDecode.h"
#include "pictures/JpegEncode.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Texts.h"

#include <exception>

namespace {

// The settings that decide the decoded pixels.
struct DecodeKey {
    bool grayscale;
    TJPEGPixelFormat pixelFormat;
    bool smoothing;
    TJPEGScale scale;
    TJPEGPerformance performance;
    // Defaulted equality over every field: changing any one of them, Scale for instance, makes the
    // cached pixels miss and decodes again.
    bool operator==(const DecodeKey&) const = default;
};

DecodeKey KeyOf(const TJPEGImage& image) {
    return {image.Grayscale, image.PixelFormat, image.Smoothing, image.Scale, image.Performance};
}

JpegDecodeOptions OptionsFor(const DecodeKey& key) {
    JpegDecodeOptions options;
    options.grayscale = key.grayscale;
    options.eightBit = key.pixelFormat == TJPEGPixelFormat::jf8Bit;
    options.blockSmoothing = key.smoothing;
    // Each step of the scale enum halves the size: enum value n gives a denominator of 2 to the n,
    // so value 3 gives 8.
    options.scaleDenominator = 1 << static_cast<int>(key.scale);
    options.fast = key.performance == TJPEGPerformance::jpBestSpeed;
    return options;
}

// Decodes on the calling thread.
void DecodeHere(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                TBitmap& pixels) {
    DecodeJpeg(bytes, options, pixels);
}

} // namespace

// One decode per shared data: a decode under another key replaces it, so alternating between two
// settings decodes every time.
struct TJPEGData::DecodedPixels {
    DecodeKey key;
    TBitmap bitmap;
    // Set when these bytes failed to decode with this key: the same failure again, without the
    // time and memory of decoding again.
    std::exception_ptr failure;
    // A thumbnail drawn from the pixels, and the pixels' PixelsId when it was drawn.
    std::uint64_t thumbnailSourceId = 0;
    TBitmap thumbnail;
};

struct TJPEGImage::State {
    // Never null: an image with nothing loaded holds empty data, which Width, Height and
    // SaveToFile read without a check.
    std::shared_ptr<const TJPEGData> data = std::make_shared<const TJPEGData>();
    // Null until decoded or assigned.
    std::unique_ptr<TBitmap> bitmap;
};

TJPEGImage::TJPEGImage() : state_(std::make_unique<State>()) {}

TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const {
    // Once decoded or assigned, the pixels decide the size; before that the header's size stands,
    // so a scaled decode changes what Width reports.
    return state_->bitmap ? state_->bitmap->Width() : state_->data->Width();
}

int TJPEGImage::Height() const {
    return state_->bitmap ? state_->bitmap->Height() : state_->data->Height();
}

void TJPEGImage::LoadFromFile(const std::string& path) {
    Load(ReadFileContents(path), path);
}

void TJPEGImage::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    Load(std::move(bytes), {});
}

void TJPEGImage::Load(std::vector<std::uint8_t> bytes, std::string sourcePath) {
    if (bytes.empty()) {
        state_->data = std::make_shared<const TJPEGData>();
        state_->bitmap.reset();
        return;
    }
    // The header is read before any state changes, so bytes that are no JPEG throw with this image
    // left as it was.
    const JpegHeader header = ReadJpegHeader(bytes);
    state_->data =
        std::make_shared<const TJPEGData>(std::move(bytes), header.width, header.height,
                                          std::move(sourcePath), header.hasMultipleScans);
    state_->bitmap.reset();
    ProgressiveEncoding = header.hasMultipleScans;
}

std::unique_ptr<TGraphic> TJPEGImage::LoadedCopy() const {
    auto copy = std::make_unique<TJPEGImage>();
    // Shares the bytes and their cached decode instead of copying them. The copy has no bitmap and
    // its own default settings, so it reuses that decode only when its settings match the key.
    copy->state_->data = state_->data;
    copy->ProgressiveEncoding = state_->data->MultipleScans();
    return copy;
}

void TJPEGImage::SaveToFile(const std::string& path) {
    // Only an image without file bytes, such as one assigned a bitmap, is encoded; a loaded
    // picture is written byte for byte, and its encode settings go unused.
    if (state_->data->Bytes().empty()) {
        if (!state_->bitmap || state_->bitmap->Empty())
            throw EInvalidGraphic(Format(Texts::EmptyThumbnailSave, Width(), Height()));
        JpegEncodeOptions options;
        options.quality = CompressionQuality;
        options.grayscale = Grayscale;
        options.progressive = ProgressiveEncoding;
        const TBitmap& bitmap = *state_->bitmap;
        // The encoded bytes become the data, so a second save writes them again without encoding.
        state_->data = std::make_shared<const TJPEGData>(EncodeJpeg(bitmap, options),
                                                         bitmap.Width(), bitmap.Height());
    }
    WriteFileContents(path, state_->data->Bytes());
}

void TJPEGImage::Assign(const TGraphic* source) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
        std::unique_ptr<TBitmap> bitmap;
        // The source's pixels go into a new bitmap of this image's own, while the data is shared.
        if (jpeg->state_->bitmap) {
            bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(jpeg->state_->bitmap.get());
        }
        state_->data = jpeg->state_->data;
        state_->bitmap = std::move(bitmap);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(bitmap);
        // Empty data marks the content as a bitmap: Width then comes from it, and SaveToFile
        // encodes it.
        state_->data = std::make_shared<const TJPEGData>();
        state_->bitmap = std::move(copy);
        return;
    }
    // A null source also reaches this line and is named "nil" in the message.
    throw EConvertError::CannotAssign(source ? source->ClassName() : "nil", ClassName());
}

const TBitmap& TJPEGImage::DrawingBitmap() {
    // Data that already failed to decode for another picture was reported where it failed; a
    // view draws it as nothing rather than reporting it again.
    if (!state_->bitmap && FailedBefore())
        state_->bitmap = std::make_unique<TBitmap>();
    return Bitmap();
}

const TBitmap& TJPEGImage::Bitmap() {
    return DecodedBitmap(DecodeHere);
}

const TBitmap& TJPEGImage::Bitmap(const Decoder& decoder) {
    return DecodedBitmap(decoder);
}

const TBitmap* TJPEGImage::BitmapForAssign() const {
    return &DecodedBitmap(DecodeHere);
}

// This can be const because state_ is a pointer: the cached bitmap changes, not the pointer, as
// BitmapForAssign needs.
const TBitmap& TJPEGImage::DecodedBitmap(const Decoder& decoder) const {
    if (!state_->bitmap) {
        // The empty bitmap stays when decoding fails, so that the failure is reported once.
        state_->bitmap = std::make_unique<TBitmap>();
        Decode(*state_->bitmap, decoder);
    }
    return *state_->bitmap;
}

void TJPEGImage::KeepThumbnail(const TBitmap& pixels, const TBitmap& thumbnail) const {
    const auto& decoded = state_->data->decoded_;
    if (!decoded || decoded->failure)
        return;
    decoded->thumbnail.Assign(&thumbnail);
    decoded->thumbnailSourceId = pixels.PixelsId();
}

const TBitmap* TJPEGImage::KeptThumbnailOf(const TBitmap& pixels) const {
    const auto& decoded = state_->data->decoded_;
    // A thumbnail is handed out only for the very pixels it was drawn from; an empty thumbnail or
    // empty pixels give null.
    if (!decoded || decoded->thumbnail.Empty() || pixels.Empty() ||
        decoded->thumbnailSourceId != pixels.PixelsId())
        return nullptr;
    return &decoded->thumbnail;
}

bool TJPEGImage::FailedBefore() const {
    const auto& decoded = state_->data->decoded_;
    return decoded && decoded->failure && decoded->key == KeyOf(*this);
}

void TJPEGImage::Decode(TBitmap& target, const Decoder& decoder) const {
    const TJPEGData& data = *state_->data;
    const DecodeKey key = KeyOf(*this);
    if (data.decoded_ && data.decoded_->key == key) {
        if (data.decoded_->failure)
            std::rethrow_exception(data.decoded_->failure);
        target.Assign(&data.decoded_->bitmap);
        return;
    }
    auto decoded = std::make_shared<TJPEGData::DecodedPixels>();
    decoded->key = key;
    const JpegDecodeOptions options = OptionsFor(key);
    try {
        decoder(data.Bytes(), options, decoded->bitmap);
    } catch (const Exception&) {
        decoded->failure = std::current_exception();
        data.decoded_ = std::move(decoded);
        throw;
    }
    target.Assign(&decoded->bitmap);
    data.decoded_ = std::move(decoded);
}

JpegDecodeOptions TJPEGImage::DecodeOptions() const {
    return OptionsFor(KeyOf(*this));
}

bool TJPEGImage::HasBitmap() const {
    return static_cast<bool>(state_->bitmap);
}

const std::shared_ptr<const TJPEGData>& TJPEGImage::Data() const {
    return state_->data;
}
