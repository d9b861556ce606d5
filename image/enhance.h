#pragma once

#include <vips/vips8>

/// Automatic colour correction of an 8-bit sRGB image, decided from its own pixels and applied
/// as one lookup table per colour band. Each step acts only on evidence of its fault, judged in
/// linear light, so a well-exposed, balanced photo or a screenshot comes back unchanged:
/// light added on top (haze, glare, a flat look) is taken off at the black point; a photo in
/// which nothing comes near white is under-exposed and gets its brightest real content back at
/// white, so a dark scene with a lamp or a bright sky stays dark; a photo clipped over much of
/// its area with bright mid-tones is darkened under a shoulder that keeps its whites; a colour
/// cast of any hue is removed where a white-patch and a grey-edge estimate of the light agree.
/// Graphics (flat areas of exact greys) keep their greys, whites and colours. A uniform colour
/// is left as it is; alpha passes unchanged.

/// The correction for `image`: a 256 by 1 table of 8-bit values with one band per colour band
/// of `image` (three), for `maplut`; an identity table when nothing is wrong.
[[nodiscard]] vips::VImage enhancement(const vips::VImage& image);

/// `image` corrected. Computes the pixels at once: meant for an image already cut to output
/// size.
[[nodiscard]] vips::VImage enhanced(const vips::VImage& image);
