#pragma once

#include "pipeline.h"

#include <QString>

/// What loading `path` sets when it has no kept edits: nothing drawn, a screenshot (PNG)
/// uncorrected and at most shotMaxEdge, a photo corrected and at most photoMaxEdge, both going
/// out as JPEG. A drag of an image that is not current carries these too.
[[nodiscard]] Edits freshEdits(const QString& path);
