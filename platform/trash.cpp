/*
 * Sends a file to the Trash through GIO and turns a GError into an Error whose text ends as a
 * sentence.
 */
#include "trash.h"

#include "error.h"

#include <QFile>

#include <gio/gio.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lets unique_ptr drop the GFile reference on return and on throw alike.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

} // namespace

namespace files {

void trash(const QString& path) {
    const std::unique_ptr<GFile, GObjectUnref> file(
        g_file_new_for_path(QFile::encodeName(path).constData()));
    GError* error = nullptr;
    if (g_file_trash(file.get(), nullptr, &error))
        return;
    // Copied before g_error_free(), which releases the message.
    QString reason = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    if (reason.isEmpty())
        reason = u"The system gave no reason"_s;
    if (!reason.endsWith(u'.'))
        reason += u'.';
    throw Error(reason);
}

} // namespace files
