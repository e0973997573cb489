// The EXIF orientation of a JPEG picture: how its stored rows must be turned or mirrored to show it
// as the camera held it (tag 0x0112 of the first image directory of the APP1 Exif segment). Only
// this one value is read, by a bounded reader that never looks outside the bytes it is given: the
// segment comes from the file, so every offset and count in it is untrusted.
#pragma once

#include <cstdint>
#include <span>

struct jpeg_marker_struct;

// The EXIF values 1 to 8: the stored picture is upright (1), mirrored left to right (2), turned
// half a turn (3), mirrored top to bottom (4), mirrored about its main diagonal (5), to be turned a
// quarter turn clockwise (6), mirrored about its other diagonal (7), to be turned a quarter turn
// anticlockwise (8).
enum ExifOrientationValue : int {
    OrientationUpright = 1,
    OrientationMirrorHorizontal = 2,
    OrientationRotate180 = 3,
    OrientationMirrorVertical = 4,
    OrientationTranspose = 5,
    OrientationRotate90Clockwise = 6,
    OrientationTransverse = 7,
    OrientationRotate270Clockwise = 8,
};

// The orientation held in the payload of one APP1 segment (the bytes after its length field, as
// libjpeg saves them): "Exif\0\0", a TIFF header in either byte order ("II" or "MM", 42, the offset
// of the first directory), then that directory, whose entry 0x0112 of type SHORT and count 1 gives
// the value. Gives 1 when the payload is no Exif segment, when the tag is missing, of another type
// or count, or outside 1 to 8, and when any offset or entry reaches past the payload; entries of a
// directory that claims more than fit are read as far as the payload goes. Never throws.
int ExifOrientation(std::span<const std::uint8_t> app1Payload);

// The orientation of a picture from the marker segments libjpeg saved while reading its header
// (jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF) before jpeg_read_header): the first APP1 segment
// that is an Exif segment decides, other segments (XMP's APP1 among them) are passed over. Null,
// or no Exif segment, gives 1. Never throws.
int ExifOrientationOfMarkers(const jpeg_marker_struct* savedMarkers);
