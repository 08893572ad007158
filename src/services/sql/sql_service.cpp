/*
 * Registers the page's SQL commands and translates their arguments into calls on the shared
 * SqlState, which does the database work. A handler either answers a bad argument at once or hands
 * its responder on to SqlState, which answers from a connection's thread or, when no connection
 * takes the work, before returning. The handlers hold the state by shared pointer, so it lives at
 * least as long as they do.
 */
#include "services/sql/sql_state.h"
#include "services/service_ops.h"

namespace kemra::services {

namespace {

struct Statement {
    std::string db;
    std::string query;
    Json values;
    // Unset for a statement outside any transaction, which runs on the database's main connection.
    std::optional<std::uint64_t> transaction;
};

Result<Statement> statement_args(shell::CommandContext& ctx)
{
    Statement statement;
    statement.db = KEMRA_TRY(ctx.args().required<std::string>("db"));
    statement.query = KEMRA_TRY(ctx.args().required<std::string>("query"));
    // Leaving `values` out means no parameters; a value that is present but not a list, such as an
    // object, is refused before it reaches SQLite.
    statement.values = KEMRA_TRY(ctx.args().optional<Json>("values")).value_or(Json::array());
    if (!statement.values.is_array())
        return Error::format("invalid args `values` for command `{}`: expected a list", ctx.command());
    statement.transaction = KEMRA_TRY(ctx.args().optional<std::uint64_t>("transactionId"));
    return statement;
}

}

void register_sql_service(shell::Dispatcher& dispatcher, std::shared_ptr<sql::SqlState> state)
{
    add_deferred_op(dispatcher, "plugin:sql|load", [state](shell::CommandContext& ctx, shell::Responder respond) {
        // Checked by hand instead of with KEMRA_TRY: a deferred handler returns nothing and
        // reports errors through `respond`.
        auto db = ctx.args().required<std::string>("db");
        if (!db)
            return respond(db.release_error());
        state->load(ctx.command(), db.value(), std::move(respond));
    });
    add_deferred_op(dispatcher, "plugin:sql|execute", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto args = statement_args(ctx);
        if (!args)
            return respond(args.release_error());
        // Query and values are moved on because `args` ends with this handler, while the statement
        // runs later on another thread.
        auto& s = args.value();
        state->execute(ctx.command(), s.db, std::move(s.query), std::move(s.values), s.transaction, std::move(respond));
    });
    add_deferred_op(dispatcher, "plugin:sql|select", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto args = statement_args(ctx);
        if (!args)
            return respond(args.release_error());
        auto& s = args.value();
        state->select(ctx.command(), s.db, std::move(s.query), std::move(s.values), s.transaction, std::move(respond));
    });
    add_deferred_op(dispatcher, "plugin:sql|begin", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto db = ctx.args().required<std::string>("db");
        if (!db)
            return respond(db.release_error());
        state->begin(ctx.command(), db.value(), std::move(respond));
    });
    // Both commands need the same two arguments. `commit` is worked out at registration and
    // captured by value, so each handler keeps its own choice: true for plugin:sql|commit, false
    // for plugin:sql|rollback.
    for (const char* operation : { "commit", "rollback" }) {
        bool commit = std::string_view(operation) == "commit";
        add_deferred_op(dispatcher, std::string("plugin:sql|") + operation,
            [state, commit](shell::CommandContext& ctx, shell::Responder respond) {
                auto db = ctx.args().required<std::string>("db");
                if (!db)
                    return respond(db.release_error());
                auto transaction = ctx.args().required<std::uint64_t>("transactionId");
                if (!transaction)
                    return respond(transaction.release_error());
                if (commit)
                    state->commit(ctx.command(), db.value(), transaction.value(), std::move(respond));
                else
                    state->rollback(ctx.command(), db.value(), transaction.value(), std::move(respond));
            });
    }
    add_deferred_op(dispatcher, "plugin:sql|close", [state](shell::CommandContext& ctx, shell::Responder respond) {
        auto db = ctx.args().required<std::string>("db");
        if (!db)
            return respond(db.release_error());
        state->close(db.value(), std::move(respond));
    });
}

}
