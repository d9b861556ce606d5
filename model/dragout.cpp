#include "model.h"

#include "error.h"
#include "files.h"
#include "locations.h"

void Model::prepareDrag() {
    // The background preparation of drag-out files joins here.
}

std::optional<QString> Model::dragURL(const QString& url) {
    return url;
}

void Model::clearDragCache() {
    try {
        files::remove(dragDir());
    } catch (const Error&) {
        // Nothing there, or nothing to be done about it.
    }
}
