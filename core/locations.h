#pragma once

#include <QString>

// Folders and fixed limits shared by the whole app.

/// Longest side chosen for a photo and for a screenshot (PNG), in pixels.
inline constexpr int photoMaxEdge = 1600;
inline constexpr int shotMaxEdge = 1024;

/// The user's home folder.
[[nodiscard]] QString home();

/// Where prepared files go: the "outDir" preference when set and not empty, else home/Attach.
/// Read anew on every call; the folder is not created here.
[[nodiscard]] QString outDir();
