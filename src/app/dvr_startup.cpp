/*
 * Forwards the start-up task to the DVR module's own start function.
 */
#include "app/dvr_startup.h"

#include "dvr/start.h"

namespace kemra::app {

void dvr_init_task(shell::AppHandle& app)
{
    dvr::start_dvr(app);
}

}
