/*
 * Borrows a connection through the DVR state, returning an error while the state or its database
 * is absent.
 */
#include "db/get_connection.h"

#include "dvr/dvr_state.h"
#include "shell/app_handle.h"

namespace kemra::db {

Result<PooledConnection> get_connection(shell::AppHandle& app)
{
    auto state = app.state<dvr::DvrState>();
    if (!state || !state->db)
        return Error::format(fmt::runtime(GET_CONNECTION_FAILED), DATABASE_NOT_READY);
    return state->db->get_connection();
}

}
