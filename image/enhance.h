#pragma once

#include <vips/vips8>

/// Automatic colour correction of an 8-bit sRGB image, decided from its own pixels: each step
/// acts only on evidence of its fault, so a well-exposed, balanced photo comes back unchanged.
/// A levels stretch when the histogram stops short of black (washed out, flat) or of white in a
/// dark image; a gamma lift for an image that is dark and has no highlights; a white balance
/// when the highlights agree on a warm or cool cast. A uniform colour is left as it is; alpha
/// passes unchanged. Computes the pixels at once: meant for an image already cut to output size.
[[nodiscard]] vips::VImage enhanced(const vips::VImage& image);
