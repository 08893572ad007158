/*
 * Reads, stores and deletes credentials in the desktop's keyring through libsecret, on one thread
 * owned by the vault. The public calls only queue a job; the loop takes jobs in order, and each
 * one checks the keyring afresh and hands its answer to `done` on that thread. Asynchronous GLib
 * calls become bounded waits by running the thread's own main context until the callback arrives.
 * A job touches credentials only when the state is Available.
 */
#include "platform/secret_service_vault.h"

#include <libsecret/secret.h>

#include <cstring>
#include <type_traits>

namespace kemra::platform {

namespace {

const SecretSchema* credential_schema()
{
    // Static because libsecret is given a pointer to it. SECRET_SCHEMA_NONE makes the schema name
    // part of the match, so an item of another program that also has a "key" attribute is not
    // found; the null name ends the attribute list.
    static const SecretSchema schema = {
        CREDENTIAL_SCHEMA,
        SECRET_SCHEMA_NONE,
        {
            { "key", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Owners of the GLib values used below.
struct GErrorOwner {
    GError* error { nullptr };
    ~GErrorOwner() { g_clear_error(&error); }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

// Holds one reference to a GObject and drops it at the end of the scope. The constructor takes
// over a reference the caller already has and adds none; a move empties the source, so the
// reference is dropped once.
template <typename T>
struct GObjectOwner {
    T* object { nullptr };
    GObjectOwner() = default;
    explicit GObjectOwner(T* owned)
        : object(owned)
    {
    }
    GObjectOwner(const GObjectOwner&) = delete;
    GObjectOwner& operator=(const GObjectOwner&) = delete;
    GObjectOwner(GObjectOwner&& other) noexcept
        : object(std::exchange(other.object, nullptr))
    {
    }
    GObjectOwner& operator=(GObjectOwner&& other) noexcept
    {
        if (this != &other) {
            if (object)
                g_object_unref(object);
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
    ~GObjectOwner()
    {
        if (object)
            g_object_unref(object);
    }
};

struct Attributes {
    GHashTable* table;
    explicit Attributes(const std::string& key)
        : table(secret_attributes_build(credential_schema(), "key", key.c_str(), nullptr))
    {
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(table); }
};

// Overwrites a secret's bytes before its memory goes back.
void wipe(std::string& secret)
{
    // explicit_bzero, because a plain memset of memory about to be given up may be optimized away.
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}

// What runs on the vault's thread: its context, and the wait for one
// asynchronous call at a time.
struct SecretServiceVault::Worker {
    GMainContext* context;
    std::chrono::milliseconds timeout;

    // Starts a call and runs this thread's context until it finishes; after the
    // time-out the call is cancelled and answers G_IO_ERROR_CANCELLED.
    template <typename Start>
    GObjectOwner<GAsyncResult> await(Start start, bool& timed_out)
    {
        // This record and the timer's live on this stack frame while GLib holds pointers to them,
        // so await must not return before the callback has run and the timer is gone.
        struct Waiter {
            GAsyncResult* result { nullptr };
        } waiter;
        GObjectOwner<GCancellable> cancellable(g_cancellable_new());
        timed_out = false;

        struct Timer {
            GCancellable* cancellable;
            bool* timed_out;
        } timer { cancellable.object, &timed_out };
        GSource* source = g_timeout_source_new(static_cast<guint>(timeout.count()));
        g_source_set_callback(
            source,
            +[](gpointer data) -> gboolean {
                auto* t = static_cast<Timer*>(data);
                *t->timed_out = true;
                g_cancellable_cancel(t->cancellable);
                return G_SOURCE_REMOVE;
            },
            &timer, nullptr);
        g_source_attach(source, context);

        start(cancellable.object,
            +[](GObject*, GAsyncResult* result, gpointer data) {
                // GIO lends the result only for the callback; the added reference keeps it for the
                // finish call and passes to the owner returned below.
                static_cast<Waiter*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
            },
            &waiter);
        // Only the callback ends this loop, not the time-out: with 10 s set, the timer cancels the
        // call at 10 s and the loop goes on until the cancelled call reports back. TRUE lets the
        // thread sleep until an event is due.
        while (!waiter.result)
            g_main_context_iteration(context, TRUE);

        // The timer is still attached when the answer came in time; destroying it keeps it from
        // firing later with a pointer to this frame.
        g_source_destroy(source);
        g_source_unref(source);
        return GObjectOwner<GAsyncResult>(waiter.result);
    }

    // Lets queued bus messages (property changes of the keyring) take effect.
    void catch_up()
    {
        while (g_main_context_iteration(context, FALSE)) {
        }
    }

    Error timed_out_error() const { return Error { "Credential vault did not answer in time" }; }

    // Runs one vault call to its end: `start` begins it, `finish(result, &gerror)` collects its answer and
    // fills `error` on failure. A call cut off by the time-out answers the time-out error instead.
    template <typename Start, typename Finish>
    auto call(Start start, Finish finish, GErrorOwner& error)
        -> Result<std::invoke_result_t<Finish&, GAsyncResult*, GError**>>
    {
        bool timed_out = false;
        auto result = await(std::move(start), timed_out);
        // Finished even after a time-out, so that the result is collected and its GError lands in
        // `error`, which the caller owns.
        auto answer = finish(result.object, &error.error);
        if (timed_out)
            return timed_out_error();
        return answer;
    }

    // The same for a Secret Service call that takes only a credential's
    // attributes (lookup, clear): `start(service, schema, attributes, ...)`
    // and `finish(service, result, &gerror)`.
    template <typename Start, typename Finish>
    auto call_by_key(SecretService* service, const Attributes& attributes, Start start, Finish finish,
        GErrorOwner& error)
    {
        return call(
            [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
                start(service, credential_schema(), attributes.table, cancel, callback, data);
            },
            [&](GAsyncResult* result, GError** failure) { return finish(service, result, failure); }, error);
    }

    struct Service {
        VaultState state { VaultState::NoService };
        GObjectOwner<SecretService> service;
    };

    // Tries the session bus, then the Secret Service, then the default collection, and stops at
    // the first that fails. The state decides, not the pointer: Locked comes with a service set as
    // well. It runs again for each job, so a keyring unlocked in the meantime is noticed.
    Service connect()
    {
        catch_up();
        Service out;
        bool timed_out = false;
        {
            auto result = await([](GCancellable* cancel, GAsyncReadyCallback callback,
                                    gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, cancel, callback, data); },
                timed_out);
            GErrorOwner error;
            GObjectOwner<GDBusConnection> bus(g_bus_get_finish(result.object, &error.error));
            if (!bus.object || g_dbus_connection_is_closed(bus.object)) {
                out.state = VaultState::NoBus;
                return out;
            }
        }
        {
            auto result = await(
                [](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
                    secret_service_get(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION
                                           | SECRET_SERVICE_LOAD_COLLECTIONS),
                        cancel, callback, data);
                },
                timed_out);
            GErrorOwner error;
            out.service = GObjectOwner<SecretService>(secret_service_get_finish(result.object, &error.error));
            if (!out.service.object) {
                out.state = VaultState::NoService;
                return out;
            }
        }
        {
            auto* service = out.service.object;
            auto result = await(
                [service](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
                    secret_collection_for_alias(
                        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancel, callback, data);
                },
                timed_out);
            GErrorOwner error;
            GObjectOwner<SecretCollection> collection(secret_collection_for_alias_finish(result.object, &error.error));
            // Tested first: a cancelled call gives a null collection too, and would otherwise be
            // reported as Locked.
            if (timed_out) {
                out.state = VaultState::NoService;
                return out;
            }
            // No default keyring at all needs the user as much as a locked one.
            if (!collection.object || secret_collection_get_locked(collection.object)) {
                out.state = VaultState::Locked;
                return out;
            }
        }
        out.state = VaultState::Available;
        return out;
    }
};

// m_thread is the last member, so the mutex, the queue and the stop flag exist before loop()
// starts to use them.
SecretServiceVault::SecretServiceVault(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_thread([this] { loop(); })
{
}

// Jobs already queued still run and answer before the join returns. A get can take four waits
// (bus, service, collection, lookup), so with the 10 s default a single one may hold the
// destructor for almost 40 s. The flag is set under the mutex so that the thread cannot miss it
// just before it sleeps.
SecretServiceVault::~SecretServiceVault()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// May be called from within a `done`, since the mutex is not held while a job runs. A `done` that
// blocks holds up the later jobs, and one that waits for another answer of this vault waits
// forever.
void SecretServiceVault::post(std::function<void(Worker&)> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SecretServiceVault::loop()
{
    GMainContext* context = g_main_context_new();
    // From here on, GLib calls started on this thread deliver their callbacks to this context.
    // Without it they would go to the default context, and await() would wait for a callback it
    // never runs.
    g_main_context_push_thread_default(context);
    Worker worker { context, m_timeout };
    while (true) {
        std::function<void(Worker&)> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // An empty queue after the wait means that stopping was asked for. With two jobs left
            // at that moment both are run, and the third pass ends the loop.
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(worker);
    }
    worker.catch_up();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void SecretServiceVault::state(std::function<void(VaultState)> done)
{
    post([done = std::move(done)](Worker& worker) { done(worker.connect().state); });
}

void SecretServiceVault::get(std::string key, std::function<void(Result<std::optional<std::string>>)> done)
{
    post([key = std::move(key), done = std::move(done)](Worker& worker) {
        auto connection = worker.connect();
        if (connection.state != VaultState::Available)
            return done(vault_unavailable(connection.state));
        Attributes attributes(key);
        auto* service = connection.service.object;
        GErrorOwner error;
        auto found = worker.call_by_key(service, attributes, secret_service_lookup, secret_service_lookup_finish, error);
        if (!found)
            return done(found.release_error());
        // Three outcomes are kept apart: a time-out was answered above, a GError is a failure, and
        // null without an error means no such item, which answers an empty optional.
        if (error.error)
            return done(Error::format("Credential vault lookup failed: {}", error.text()));
        SecretValue* value = found.value();
        if (!value)
            return done(std::optional<std::string> {});
        gsize length = 0;
        // The bytes belong to `value`, so they are copied by length before the unref; a zero byte
        // inside the secret survives.
        const gchar* bytes = secret_value_get(value, &length);
        std::optional<std::string> secret(std::in_place, bytes, length);
        secret_value_unref(value);
        done(std::move(secret));
    });
}

void SecretServiceVault::set(std::string key, std::string secret, std::function<void(Result<void>)> done)
{
    post([key = std::move(key), secret = std::move(secret), done = std::move(done)](Worker& worker) mutable {
        auto connection = worker.connect();
        if (connection.state != VaultState::Available) {
            wipe(secret);
            return done(vault_unavailable(connection.state));
        }
        Attributes attributes(key);
        auto label = std::string("Kemra: ") + key;
        // SecretValue holds a copy of its own, so the string can be wiped before the store begins.
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        wipe(secret);
        auto* service = connection.service.object;
        GErrorOwner error;
        auto stored = worker.call(
            [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
                secret_service_store(service, credential_schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                    label.c_str(), value, cancel, callback, data);
            },
            [&](GAsyncResult* result, GError** failure) {
                return secret_service_store_finish(service, result, failure);
            },
            error);
        secret_value_unref(value);
        if (!stored)
            return done(stored.release_error());
        if (!stored.value())
            return done(Error::format("Failed to save credentials to OS vault: {}", error.text()));
        done({});
    });
}

void SecretServiceVault::remove(std::string key, std::function<void(Result<void>)> done)
{
    post([key = std::move(key), done = std::move(done)](Worker& worker) {
        auto connection = worker.connect();
        if (connection.state != VaultState::Available)
            return done(vault_unavailable(connection.state));
        Attributes attributes(key);
        auto* service = connection.service.object;
        GErrorOwner error;
        auto cleared = worker.call_by_key(service, attributes, secret_service_clear, secret_service_clear_finish, error);
        if (!cleared)
            return done(cleared.release_error());
        // "Nothing to remove" is no error (FALSE without an error).
        if (error.error)
            return done(Error::format("Credential vault delete failed: {}", error.text()));
        done({});
    });
}

}
