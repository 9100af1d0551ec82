// Image files for the command-line host and the tests.
#pragma once
#include <string>

#include "tools/hostsim/image.h"

namespace hostsim {

// Reads PNG (8 or 16 bits), JPEG, BMP, TGA, PPM/PGM ("P6"/"P5", 8 or 16
// bits) and PFM ("PF"/"Pf", rows bottom to top as that format has them).
// The image gets the file's own format (8-bit, 16-bit or float; RGB or gray;
// an alpha channel becomes the transparency plane) unless one is wanted.
bool ReadImageFile(const std::string& path, Image* image, std::string* error);
bool ReadImageFile(const std::string& path, Format wanted, Image* image, std::string* error);

// Writes by the name's extension: .png (8 bits, with alpha when the image has
// transparency), .jpg/.jpeg (8 bits), .ppm/.pgm (8 bits for 8-bit images,
// else 16), .pfm (float). Gray images make gray files.
bool WriteImageFile(const std::string& path, const Image& image, std::string* error);

}  // namespace hostsim
