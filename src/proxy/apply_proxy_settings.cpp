#include "proxy/apply_proxy_settings.h"

namespace kemra::proxy {

void apply_proxy_settings(shell::AppHandle&)
{
    // Not built yet: traffic goes out directly.
}

}
