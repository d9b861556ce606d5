#pragma once

#include <QString>

namespace files {

/// Moves the entry at `path` to the user's Trash (freedesktop.org trash, through GIO), where
/// the file manager can restore it. The Error's text is the system's description.
void trash(const QString& path);

} // namespace files
