// The host's project loader on arbitrary bytes: a whole project or a clear error, never a crash.
#include "data/dtextuser.h"
#include "host/project/projectfile.h"
#include "kxalib/dobject.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kx::DText_User prototype;
    ProjectData project;
    QString error;
    if (projectfile::read(QByteArray(reinterpret_cast<const char *>(data), int(size)), &prototype,
                          &project, &error)) {
        // What was read writes back and reads again to the same bytes.
        const QByteArray once = projectfile::write(project);
        ProjectData again;
        if (!projectfile::read(once, &prototype, &again, &error) ||
            projectfile::write(again) != once)
            __builtin_trap();
    } else if (error.isEmpty() || error.size() > 1000) {
        // A refusal says why, in words a message box can lay out.
        __builtin_trap();
    }
    return 0;
}
