// Prints how long the JPEG coding takes for a camera-sized picture: loading and decoding a
// 4000 x 3000 file, and encoding a thumbnail-sized and a full-sized bitmap.
#include "pictures/JPEGImage.h"
#include "pictures/Picture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Elapsed time from `since` to now in fractional milliseconds, read off the steady clock so that
// changes to the wall clock do not skew it.
double Milliseconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Writes the first three of each pixel's four bytes, a gradient plus noise below 24, and leaves
// the fourth untouched; the fixed seed gives every pass the same picture. For x = 16, y = 0, c = 0
// the value is 16 / 16 = 1 plus noise, and sums past 255 wrap when cast to a byte.
void Fill(TBitmap& bitmap, int width, int height) {
    std::mt19937 random(1);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = std::uint8_t((x * (c + 1) + y * (3 - c)) / 16 + random() % 24);
    }
}

} // namespace

int main() {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "pictures-benchmark").string();
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/large.jpg";
    // Both passes write the same large.jpg, so the size printed is that of the pass's own
    // encoding.
    for (bool progressive : {false, true}) {
        TBitmap large;
        Fill(large, 4000, 3000);
        TJPEGImage encoder;
        encoder.ProgressiveEncoding = progressive;
        encoder.Assign(&large);
        auto start = std::chrono::steady_clock::now();
        encoder.SaveToFile(file);
        const double encodeLarge = Milliseconds(start);

        TPicture picture;
        start = std::chrono::steady_clock::now();
        picture.LoadFromFile(file);
        const double load = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        // The first call of DrawingBitmap after the load is timed as the decode, apart from the
        // load itself.
        picture.Graphic()->DrawingBitmap();
        const double decode = Milliseconds(start);
        // A second picture sharing the data, as a rendering's source copy does.
        TJPEGImage copy;
        copy.Assign(picture.Graphic());
        start = std::chrono::steady_clock::now();
        // Timed as the shared decode, for comparison with the decode figure of the picture it was
        // assigned from.
        copy.Bitmap();
        const double shared = Milliseconds(start);

        TBitmap small;
        Fill(small, 200, 150);
        TJPEGImage thumbnail;
        thumbnail.ProgressiveEncoding = progressive;
        thumbnail.Assign(&small);
        start = std::chrono::steady_clock::now();
        thumbnail.SaveToFile(folder + "/small.jpg");
        const double encodeSmall = Milliseconds(start);

        std::printf("%s 4000x3000 (%ju bytes): encode+save %.1f ms, load %.1f ms, decode %.1f ms, "
                    "shared decode %.3f ms; 200x150 encode+save %.2f ms\n",
                    progressive ? "progressive" : "baseline   ",
                    std::uintmax_t(std::filesystem::file_size(file)), encodeLarge, load, decode,
                    shared, encodeSmall);
    }
    // Removes both written files along with the folder.
    std::filesystem::remove_all(folder);
}
