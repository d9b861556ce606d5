#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// Folders and fixed limits shared by the whole app. Every function here may be called from
// any thread.

/// Longest side chosen for a photo and for a screenshot (PNG), in pixels.
inline constexpr int photoMaxEdge = 1600;
inline constexpr int shotMaxEdge = 1024;

/// Prepared files older than this many days go to the Trash at start.
inline constexpr double purgeAfterDays = 7.0;

/// Most Open buttons shown in the toolbar.
inline constexpr int maxOpenButtons = 6;

/// Extensions, lower case and without the dot, of the files that count as images.
inline constexpr std::array<QLatin1StringView, 4> imageExts{
    QLatin1StringView("png"), QLatin1StringView("jpg"), QLatin1StringView("jpeg"),
    QLatin1StringView("heic")};

/// Whether the part of `name` after its last dot is one of imageExts, in any letter case.
/// "Shot.PNG" is an image name; "shot.png.txt", "png" and ".png" are not.
[[nodiscard]] bool hasImageExt(QStringView name);

/// Whether `path` names a PNG by its extension, in any letter case: a screenshot, in effect.
[[nodiscard]] bool isPng(const QString& path);

/// The output options a freshly loaded image gets: a screenshot (PNG) stays uncorrected and
/// at most shotMaxEdge, a photo is corrected and at most photoMaxEdge; both go out as JPEG.
struct OutputOptions {
    bool enhance;
    int maxEdge;
    bool jpeg;
};
[[nodiscard]] OutputOptions freshOptions(const QString& path);

/// The user's home folder, fixed at first use.
[[nodiscard]] QString home();

/// Where prepared files go: the "outDir" preference when set and not empty, else home/Attach.
/// Read anew on every call; the folder is not created here.
[[nodiscard]] QString outDir();

/// The screenshot folder: the screenshot tool's "location" with a leading "~" expanded (a
/// relative path taken from the working folder); without one, <pictures>/Screenshots when that
/// folder exists, else home/Desktop. "." and ".." are resolved away and no trailing slash is
/// left. Read anew on every call.
[[nodiscard]] QString shotsDir();

/// The folders scanned and watched for new images: shotsDir() and the download folder, a
/// folder that occurs twice (also through a symbolic link) listed once. The order means
/// nothing. Read anew on every call.
[[nodiscard]] QStringList sourceDirs();

/// The user's private temporary folder, readable by the user alone (0700), for captures,
/// pasted images and drag-out files: "larkspindle" in $XDG_RUNTIME_DIR when that is set, else
/// "larkspindle-<uid>" in the temporary folder. A folder there that is a link, or not the
/// user's own, is never used: a fresh private one takes its place. Made and fixed at first
/// use; empty only when no folder can be made at all.
[[nodiscard]] QString privateDir();
/// privateDir() for the runtime folder `runtime` (may be empty) and temporary folder `temp`.
[[nodiscard]] QString privateDirIn(const QString& runtime, const QString& temp);

/// The folder for drag-out files, "drag" inside privateDir(), fixed at first use.
[[nodiscard]] QString dragDir();

/// Makes the file at `path` readable by the user alone (0600); errors are ignored.
void makePrivate(const QString& path);

/// Whether `path` lies inside the temporary folder or privateDir(), where captures and pasted
/// images live: the folder itself or anything below it, not a sibling that merely shares the
/// prefix.
[[nodiscard]] bool isTemporary(const QString& path);
