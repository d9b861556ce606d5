#pragma once

#include <QDateTime>
#include <QString>

/// Moves the prepared files in outDir() older than purgeAfterDays to the Trash. Never fails
/// and shows nothing: whatever cannot be read or moved stays.
void purgeOld();

/// Moves every entry directly inside `folder` whose name begins with "snap-" (exactly; hidden
/// entries are looked at too, folders go as a whole) and whose modification date lies strictly
/// before `now` minus purgeAfterDays to the Trash, and removes hidden ".snap-….part" files
/// (writes cut short by a crash) modified more than a day before `now`. A missing folder is
/// left missing.
void purgeOld(const QString& folder, const QDateTime& now);
