/*
 * Builds default edits, with isPng() choosing correction and size limit.
 */
#include "freshedits.h"

#include "locations.h"

Edits freshEdits(const QString& path) {
    const bool png = isPng(path);
    return {{}, {!png, png ? shotMaxEdge : photoMaxEdge, true}};
}
