#include "kxalib/configlistener.h"

namespace share {

ConfigListener::~ConfigListener()
{
    qDeleteAll(entries);
    entries.clear();
    table.clear();
}

AppConfig::~AppConfig() = default;

} // namespace share
