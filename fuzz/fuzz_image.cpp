// libFuzzer target: the bytes of one file through every step an untrusted image takes: the
// content sniffing and header probe, the decoders, the list thumbnail and the whole
// preparation, encoded into memory. Any crash, sanitizer report or leak is a finding; a refused
// file is not.
#include "engine.h"
#include "error.h"
#include "pipeline.h"
#include "thumb.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace {

// Inputs that declare more than this are skipped after the probe: the size limit itself is
// tested elsewhere, and a 200-megapixel decode per input would leave no time for the rest.
constexpr std::int64_t fuzzPixels = 4'000'000;

// Never destroyed: libFuzzer ends the process from its own code, after Qt's globals are gone.
struct Setup {
    QGuiApplication* app = nullptr; // fonts for the marks
    QTemporaryDir* dir = nullptr;
    QString file;
};

Setup& setup() {
    static Setup s = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_image";
        static char* argv[] = {name, nullptr};
        Setup made;
        made.app = new QGuiApplication(argc, argv);
        initEngine();
        made.dir = new QTemporaryDir(QDir::tempPath() + u"/fuzz_image-XXXXXX"_s);
        made.file = made.dir->filePath(u"input"_s);
        return made;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup& s = setup();
    {
        QFile file(s.file);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const SourceInfo info = probe(s.file);
        if (std::int64_t(info.stored.width()) * info.stored.height() > fuzzPixels)
            return 0;
        // The last byte picks the edits, so every branch of the preparation is reached.
        const std::uint8_t pick = size ? data[size - 1] : 0;
        (void)thumb(s.file, pick & 1 ? 80 : 300);
        Edits edits;
        edits.turns = pick >> 1 & 3;
        if (pick & 8)
            edits.crop = QRectF(0.1, 0.2, 0.7, 0.5);
        if (pick & 16)
            edits.marks = {Mark(std::nullopt, QRectF(2, 2, 30, 20), 3),
                           Mark(u"Hi"_s, QRectF(1, 1, 0, 0), 12)};
        edits.enhance = pick & 32;
        edits.maxEdge = pick & 64 ? 64 : 0;
        edits.jpeg = !(pick & 128);
        (void)prepared(s.file, edits);
    } catch (const Error&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
