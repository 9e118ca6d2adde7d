// Arbitrary bytes as the content of the element that holds a caption's user data.
#include "data/dtextuser.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml =
        "<user>" + QByteArray(reinterpret_cast<const char *>(data), int(size)) + "</user>";
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement())
        return 0;
    kx::DText_User user;
    user.read(nullptr, &reader);
    return 0;
}
