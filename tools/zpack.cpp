// Packs a file into one zlib stream, the form in which every reference text
// travels inside the programs. With --cp1251 the input is UTF-8 text that is
// stored as Windows-1251 with CR LF line ends, the encoding the loaders expect.
#include <QByteArray>
#include <QFile>
#include <QStringEncoder>
#include <cstdio>
#include <zlib.h>

int main(int argc, char** argv)
{
    bool cp1251 = false;
    int arg = 1;
    if (argc > arg && QByteArray(argv[arg]) == "--cp1251") {
        cp1251 = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: zpack [--cp1251] INPUT OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[arg]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zpack: cannot read %s\n", argv[arg]);
        return 1;
    }
    QByteArray data = in.readAll();
    if (cp1251) {
        QString text = QString::fromUtf8(data);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QStringEncoder enc("windows-1251");
        data = enc.encode(text);
        if (enc.hasError()) {
            std::fprintf(stderr, "zpack: %s has characters outside Windows-1251\n", argv[arg]);
            return 1;
        }
    }
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "zpack: compression failed\n");
        return 1;
    }
    packed.truncate(static_cast<qsizetype>(size));
    QFile out(QString::fromLocal8Bit(argv[arg + 1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size()) {
        std::fprintf(stderr, "zpack: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
