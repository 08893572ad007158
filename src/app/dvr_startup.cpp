#include "app/dvr_startup.h"

namespace kemra::app {

void dvr_init_task(shell::AppHandle&)
{
    // WIRING(dvr): run the DVR module's start-up task here; it manages
    // DvrState once the database, managers and scheduler exist:
    // dvr::dvr_init_task(app);
}

}
