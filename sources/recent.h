#pragma once

#include "files.h"
#include "folderwatch.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>

// Which images arrived last in the screenshot and download folders.

/// At most this many images are listed.
inline constexpr int maxRecent = 30;
/// An image modified less than this long ago is still being written and is not listed, in ms.
inline constexpr qint64 writingMs = 1000;
/// While an image is younger than this, the caller should look again soon, in ms.
inline constexpr qint64 settlingMs = 10'000;

struct RecentImages {
    QStringList urls;      ///< file paths, newest added first, at most maxRecent
    bool settling = false; ///< some image was modified less than settlingMs ago
};

/// The clock, injectable for tests; the real one is SystemClock::now.
using Now = std::function<QDateTime()>;

/// What a folder watch knows of the image at a path with the given modification time; none
/// answers Arrival::unknown for every file.
using ArrivalOf = std::function<Arrival(const QString& path, const QDateTime& modified)>;

/// Stands for a date that cannot be read: the earliest date QDateTime holds (UTC), valid and
/// earlier than any real date, so it sorts last and never counts as new.
[[nodiscard]] QDateTime earliestDate();

/// The recent images of sourceDirs(), by the real clock. Never fails: a folder that cannot be
/// read adds nothing.
[[nodiscard]] RecentImages recentImages();

/// The recent images of `folders`, taken in order; `now` is asked anew for every entry.
[[nodiscard]] RecentImages recentImages(const QStringList& folders, const Now& now,
                                        const ArrivalOf& arrival = {});

/// The choice among listed entries, the folder scan left out: image files only, without
/// those still being written, newest `added` first (a stable sort, so ties keep the listing's
/// order), at most maxRecent. A file `arrival` knows to be complete is listed at once; one it
/// knows to be open for writing is not, and neither makes the result settling; of the others,
/// those modified less than writingMs ago are taken as still being written. Entries that are
/// not files (a folder or a FIFO named like an image) are left out, as no image can be read
/// from them.
[[nodiscard]] RecentImages pickRecent(const QList<files::Entry>& listed, const Now& now,
                                      const ArrivalOf& arrival = {});

/// When the file at `path` arrived in its folder (see files::Info::added); its modification
/// date when that cannot be read; earliestDate() when neither can.
[[nodiscard]] QDateTime addedDate(const QString& path);

/// The last content modification of the file at `path`, or earliestDate().
[[nodiscard]] QDateTime changed(const QString& path);
