// One thumb() per process, for bench/thumb.sh to time against vipsthumbnail as whole
// processes: `bench_thumb FILE N [OUT.jpg]`. With OUT it also writes the result as a JPEG,
// the work vipsthumbnail does besides decoding. Prints the result's size; exits 1 on none.
#include "engine.h"
#include "thumb.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_thumb FILE N [OUT.jpg]\n");
        return 2;
    }
    initEngine();
    const auto image = thumb(QFile::decodeName(argv[1]), std::atoi(argv[2]));
    if (!image) {
        std::fprintf(stderr, "no thumbnail\n");
        return 1;
    }
    if (argc > 3) {
        QFile out(QFile::decodeName(argv[3]));
        if (!out.open(QIODevice::WriteOnly) || out.write(encode(fromQImage(*image), true)) < 0)
            return 1;
    }
    std::printf("%dx%d\n", image->width(), image->height());
    return 0;
}
