#include "pictures/JpegEncode.h"

#include "pictures/JpegObject.h"
#include "pictures/PictureLimits.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <new>

// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// A growing byte buffer as libjpeg's destination.
struct MemoryDestination {
    jpeg_destination_mgr manager{};
    std::vector<std::uint8_t> bytes;
};

MemoryDestination& DestinationOf(j_compress_ptr info) {
    return *static_cast<MemoryDestination*>(info->client_data);
}

// Makes room after the first `written` bytes; false when the memory cannot be had.
bool Grow(MemoryDestination& destination, std::size_t written) noexcept {
    try {
        destination.bytes.resize(std::max<std::size_t>(written * 2, 64 * 1024));
    } catch (const std::bad_alloc&) {
        return false;
    }
    destination.manager.next_output_byte = destination.bytes.data() + written;
    destination.manager.free_in_buffer = destination.bytes.size() - written;
    return true;
}

void StartDestination(j_compress_ptr info) {
    if (!Grow(DestinationOf(info), 0))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
}

// libjpeg calls this with the whole buffer used.
boolean GrowDestination(j_compress_ptr info) {
    MemoryDestination& destination = DestinationOf(info);
    if (!Grow(destination, destination.bytes.size()))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    return TRUE;
}

void FinishDestination(j_compress_ptr info) {
    MemoryDestination& destination = DestinationOf(info);
    destination.bytes.resize(destination.bytes.size() - destination.manager.free_in_buffer);
}

// A compressor that writes into a growing byte buffer.
class Compressor : public JpegObject<jpeg_compress_struct> {
public:
    Compressor() {
        destination_.manager.init_destination = StartDestination;
        destination_.manager.empty_output_buffer = GrowDestination;
        destination_.manager.term_destination = FinishDestination;
        Info()->client_data = &destination_;
        Info()->dest = &destination_.manager;
    }

    std::vector<std::uint8_t> TakeBytes() { return std::move(destination_.bytes); }

private:
    MemoryDestination destination_;
};

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bitmap, const JpegEncodeOptions& options) {
    Compressor compressor;
    j_compress_ptr info = compressor.Info();
    info->image_width = static_cast<JDIMENSION>(bitmap.Width());
    info->image_height = static_cast<JDIMENSION>(bitmap.Height());
    // Rows go to libjpeg in the bitmap's own byte order where it has one; libjpeg converts
    // B, G, R (and B, G, R, x) exactly as it converts R, G, B.
    const TPixelFormat format = bitmap.PixelFormat();
    info->input_components = format == TPixelFormat::pfDevice ? 4 : 3;
    info->in_color_space = format == TPixelFormat::pfDevice  ? JCS_EXT_BGRX
                           : format == TPixelFormat::pf24bit ? JCS_EXT_BGR
                                                             : JCS_RGB;

    const std::array<TPaletteEntry, 256> colours = bitmap.ColourTable();
    std::vector<std::uint8_t> rgbRow(format == TPixelFormat::pf8bit ? bitmap.RowBytes() * 3 : 0);
    const std::uint8_t* const firstRow = bitmap.ScanLine(0);
    const std::size_t rowBytes = bitmap.RowBytes();

    compressor.Run([&] {
        jpeg_set_defaults(info);
        info->dct_method = JDCT_FLOAT;
        jpeg_set_quality(info, options.quality, TRUE);
        if (options.grayscale)
            jpeg_set_colorspace(info, JCS_GRAYSCALE);
        if (options.progressive)
            jpeg_simple_progression(info);
        jpeg_start_compress(info, TRUE);
        while (info->next_scanline < info->image_height) {
            const std::uint8_t* row = firstRow + rowBytes * info->next_scanline;
            if (format == TPixelFormat::pf8bit) {
                for (std::size_t pixel = 0; pixel < rowBytes; ++pixel)
                    std::copy_n(colours[row[pixel]].data(), 3, &rgbRow[pixel * 3]);
                row = rgbRow.data();
            }
            // libjpeg only reads the rows it is given.
            JSAMPROW source = const_cast<std::uint8_t*>(row);
            jpeg_write_scanlines(info, &source, 1);
        }
        jpeg_finish_compress(info);
    });
    return compressor.TakeBytes();
}

void RequireEncodableSize(int width, int height) {
    if (width > MaxJpegSide || height > MaxJpegSide)
        throw EJPEG(JpegErrorCodes::ImageTooBig);
}
