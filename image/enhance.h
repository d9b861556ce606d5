#pragma once

#include <vips/vips8>

/// Automatic colour correction of an 8-bit sRGB image, from an analysis of its own pixels:
/// levels with percentile clipping, a gentle gamma towards mid-grey and a little vibrance.
/// One tone curve serves all three channels and vibrance scales each colour away from its
/// own grey, so a colour keeps its hue and is never pushed towards grey. Alpha passes
/// unchanged. Computes the pixels at once: meant for an image already cut to output size.
[[nodiscard]] vips::VImage enhanced(const vips::VImage& image);
