#include "records/resources.h"

#include <QFile>
#include <zlib.h>

// The generated resource bundle registers itself by static initialisation,
// which a static library may drop; referencing its init function keeps it.
static void initTestData() { Q_INIT_RESOURCE(testdata); }

namespace norvelk {

bool inflateZlib(const QByteArray& packed, QByteArray& out)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = static_cast<uInt>(packed.size());
    char block[64 * 1024];
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(block);
        zs.avail_out = sizeof block;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(block, static_cast<qsizetype>(sizeof block - zs.avail_out));
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

bool loadResource(const QString& name, QByteArray& out)
{
    static const bool registered = (initTestData(), true);
    (void)registered;
    out.clear();
    QFile file(QStringLiteral(":/TESTDATA/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return inflateZlib(file.readAll(), out);
}

} // namespace norvelk
