#pragma once

#include <vips/vips8>

/// Automatic colour correction of an 8-bit sRGB image, from an analysis of the image itself:
/// per-channel levels with percentile clipping, a gentle gamma towards mid-grey and a little
/// vibrance. The same curve serves every channel of a uniform colour, so such a colour keeps
/// its hue and is never pushed towards grey. Alpha passes unchanged; the result stays lazy.
[[nodiscard]] vips::VImage enhanced(const vips::VImage& image);
