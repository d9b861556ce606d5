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

/// Where shotsDir() comes from: the folder the user chose ("location"), the desktops' usual
/// <pictures>/Screenshots, or the Desktop for want of both.
enum class ShotsSource { chosen, pictures, desktop };
[[nodiscard]] ShotsSource shotsSource();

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

/// This run's own folder inside privateDir(), "run-<pid>", readable by the user alone (0700),
/// for captures, pasted images and drag-out files. A lock held on "run-<pid>.lock" beside it
/// marks it as in use; the system drops the lock when the process ends, however it ends, so
/// removeEndedRuns() of another instance never takes it. Made at first use (a leftover of an
/// ended process with the same id is emptied first) and fixed; empty when privateDir() is.
[[nodiscard]] QString runDir();

/// Removes the run folders, with their locks, of processes that ended without removing their
/// own (killed, crashed, cut off); the folders of running instances stay.
void removeEndedRuns();

/// Removes runDir() with everything in it and its lock, at the end of the run; errors are
/// ignored. Nothing may be written there afterwards.
void removeRunDir();

/// The folder for drag-out files, "drag" inside runDir(), fixed at first use.
[[nodiscard]] QString dragDir();

/// Makes the file at `path` readable by the user alone (0600); errors are ignored.
void makePrivate(const QString& path);

/// Whether `path` lies inside the temporary folder or privateDir(), where captures and pasted
/// images live: the folder itself or anything below it, not a sibling that merely shares the
/// prefix.
[[nodiscard]] bool isTemporary(const QString& path);
