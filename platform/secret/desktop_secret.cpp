// The secret store's library: the desktop's store through libsecret. Every call runs on a
// private main context with a bound: the program has one window thread,
// and a missing or hanging service must never hold it for long.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/secret/secret_store.h"

#ifdef QRX_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace qrx {

namespace {

// UTF-8 for the store, only when it comes back byte for byte.
bool ToUtf8Exact(std::string_view cp932, std::string& out) {
    out = Cp932ToUtf8(cp932);
    return Utf8ToCp932(out) == cp932;
}

bool AllUtf8Exact(const SecretAttributes& attrs) {
    std::string n, v;
    for (const auto& [name, value] : attrs)
        if (name.empty() || !ToUtf8Exact(name, n) || !ToUtf8Exact(value, v)) return false;
    return true;
}

#ifdef QRX_HAVE_LIBSECRET

// The bus and service questions need no person: a short bound.
int ProbeMs() { return std::min(SecretStoreTimeout(), 2000); }

// A session bus is named (or sits at its usual place). Anything else would
// make the library start one of its own, which a program must not do.
bool SessionBusConfigured() {
    const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (addr && *addr) return true;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || !*run) return false;
    struct stat st {};
    std::string sock = std::string(run) + "/bus";
    return ::stat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
constexpr const char* kSchemaName = "org.qrx.Password";

// State of one asynchronous call; freed by whichever of the caller and the
// completion lets go last, so a call given up on never writes freed memory.
struct Pending {
    int refs = 2;
    GAsyncResult* result = nullptr;
    static void Release(Pending* p) {
        if (--p->refs == 0) {
            if (p->result) g_object_unref(p->result);
            delete p;
        }
    }
    static void Done(GObject*, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->result = G_ASYNC_RESULT(g_object_ref(res));
        Release(p);
    }
};

// Runs one call on a private context until it completes; past the bound
// the call is cancelled, and a call that ignores that is left behind.
class BoundedCall {
public:
    BoundedCall() : ctx_(g_main_context_new()), cancel_(g_cancellable_new()), pending_(new Pending) {
        g_main_context_push_thread_default(ctx_);
    }
    ~BoundedCall() {
        Pending::Release(pending_);
        g_main_context_pop_thread_default(ctx_);
        g_object_unref(cancel_);
        g_main_context_unref(ctx_);
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* Cancellable() const { return cancel_; }
    GAsyncReadyCallback Callback() const { return &Pending::Done; }
    gpointer Data() const { return pending_; }

    // The completion, or null when the bound passed.
    GAsyncResult* Wait(int ms) {
        const gint64 deadline = g_get_monotonic_time() + gint64(ms) * 1000;
        bool cancelled = false;
        gint64 giveUp = 0;
        while (!pending_->result) {
            gint64 now = g_get_monotonic_time();
            if (!cancelled && now >= deadline) {
                g_cancellable_cancel(cancel_);
                cancelled = true;
                giveUp = now + 1000 * 1000;
            }
            if (cancelled && now >= giveUp) break;
            // Wake at least every 50 ms to look at the clock.
            GSource* tick = g_timeout_source_new(50);
            g_source_set_callback(
                tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(tick, ctx_);
            g_main_context_iteration(ctx_, TRUE);
            g_source_destroy(tick);
            g_source_unref(tick);
        }
        if (cancelled) return nullptr;
        return pending_->result;
    }

private:
    GMainContext* ctx_;
    GCancellable* cancel_;
    Pending* pending_;
};

// Errors of the bus or a call given up on mean there is no store to use.
SecretResult FromError(GError* err) {
    SecretResult r = (err->domain == G_DBUS_ERROR || g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                      g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
                         ? SecretResult::kNotAvailable
                         : SecretResult::kFailed;
    g_error_free(err);
    return r;
}

GDBusConnection* ConnectSessionBus() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!address) {
        g_clear_error(&err);
        return nullptr;
    }
    BoundedCall call;
    g_dbus_connection_new_for_address(address,
                                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, call.Cancellable(), call.Callback(), call.Data());
    g_free(address);
    GAsyncResult* res = call.Wait(ProbeMs());
    if (!res) return nullptr;
    GDBusConnection* conn = g_dbus_connection_new_for_address_finish(res, &err);
    g_clear_error(&err);
    return conn;
}

GVariant* BusCall(GDBusConnection* conn, const char* method, GVariant* args, const char* replyType) {
    BoundedCall call;
    g_dbus_connection_call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, ProbeMs(), call.Cancellable(),
                           call.Callback(), call.Data());
    GAsyncResult* res = call.Wait(ProbeMs());
    if (!res) return nullptr;
    GError* err = nullptr;
    GVariant* v = g_dbus_connection_call_finish(conn, res, &err);
    g_clear_error(&err);
    return v;
}

// A secret service runs on the bus, or the bus can start one.
bool SecretServiceOnBus() {
    GDBusConnection* conn = ConnectSessionBus();
    if (!conn) return false;
    bool found = false;
    if (GVariant* v = BusCall(conn, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)")) {
        gboolean owned = FALSE;
        g_variant_get(v, "(b)", &owned);
        found = owned;
        g_variant_unref(v);
    }
    if (!found) {
        if (GVariant* v = BusCall(conn, "ListActivatableNames", nullptr, "(as)")) {
            GVariantIter* it = nullptr;
            const gchar* name = nullptr;
            g_variant_get(v, "(as)", &it);
            while (!found && g_variant_iter_next(it, "&s", &name)) found = g_strcmp0(name, kSecretServiceName) == 0;
            g_variant_iter_free(it);
            g_variant_unref(v);
        }
    }
    g_dbus_connection_close(conn, nullptr, nullptr, nullptr);
    g_object_unref(conn);
    return found;
}

// The process's shared session connection, which the library uses, must
// not end the program when the bus goes away.
bool HoldSessionBus() {
    static GDBusConnection* held = nullptr;
    if (held && !g_dbus_connection_is_closed(held)) return true;
    if (held) {
        g_object_unref(held);
        held = nullptr;
    }
    BoundedCall call;
    g_bus_get(G_BUS_TYPE_SESSION, call.Cancellable(), call.Callback(), call.Data());
    GAsyncResult* res = call.Wait(ProbeMs());
    if (!res) return false;
    GError* err = nullptr;
    held = g_bus_get_finish(res, &err);
    g_clear_error(&err);
    if (!held) return false;
    g_dbus_connection_set_exit_on_close(held, FALSE);
    return true;
}

bool StoreReady() { return SessionBusConfigured() && SecretServiceOnBus() && HoldSessionBus(); }

struct Schema {
    SecretSchema* schema = nullptr;
    GHashTable* attrs = nullptr;
    bool ok = false;
    explicit Schema(const SecretAttributes& in) {
        GHashTable* types = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
        attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        ok = AllUtf8Exact(in);
        for (const auto& [name, value] : in) {
            std::string n = Cp932ToUtf8(name), v = Cp932ToUtf8(value);
            g_hash_table_replace(types, g_strdup(n.c_str()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
            g_hash_table_replace(attrs, g_strdup(n.c_str()), g_strdup(v.c_str()));
        }
        schema = secret_schema_newv(kSchemaName, SECRET_SCHEMA_NONE, types);
        g_hash_table_unref(types);
    }
    ~Schema() {
        g_hash_table_unref(attrs);
        secret_schema_unref(schema);
    }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
};

class DesktopBackend : public SecretBackend {
public:
    SecretResult Store(const SecretAttributes& attrs, std::string_view label, std::string_view secret) override {
        std::string l, s;
        Schema schema(attrs);
        if (!schema.ok || !ToUtf8Exact(label, l) || !ToUtf8Exact(secret, s)) return SecretResult::kFailed;
        if (!StoreReady()) return SecretResult::kNotAvailable;
        BoundedCall call;
        secret_password_storev(schema.schema, schema.attrs, SECRET_COLLECTION_DEFAULT, l.c_str(), s.c_str(),
                               call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* res = call.Wait(SecretStoreTimeout());
        if (!res) return SecretResult::kNotAvailable;
        GError* err = nullptr;
        gboolean ok = secret_password_store_finish(res, &err);
        if (err) return FromError(err);
        return ok ? SecretResult::kOk : SecretResult::kFailed;
    }

    SecretResult Lookup(const SecretAttributes& attrs, std::string& secret) override {
        Schema schema(attrs);
        if (!schema.ok) return SecretResult::kFailed;
        if (!StoreReady()) return SecretResult::kNotAvailable;
        BoundedCall call;
        secret_password_lookupv(schema.schema, schema.attrs, call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* res = call.Wait(SecretStoreTimeout());
        if (!res) return SecretResult::kNotAvailable;
        GError* err = nullptr;
        gchar* pw = secret_password_lookup_finish(res, &err);
        if (err) return FromError(err);
        if (!pw) return SecretResult::kNotFound;
        secret = Utf8ToCp932(pw);
        secret_password_free(pw);
        return SecretResult::kOk;
    }

    SecretResult Clear(const SecretAttributes& attrs) override {
        Schema schema(attrs);
        if (!schema.ok) return SecretResult::kFailed;
        if (!StoreReady()) return SecretResult::kNotAvailable;
        BoundedCall call;
        secret_password_clearv(schema.schema, schema.attrs, call.Cancellable(), call.Callback(), call.Data());
        GAsyncResult* res = call.Wait(SecretStoreTimeout());
        if (!res) return SecretResult::kNotAvailable;
        GError* err = nullptr;
        secret_password_clear_finish(res, &err);  // false: there was nothing to clear
        if (err) return FromError(err);
        return SecretResult::kOk;
    }
};

#else  // without libsecret there is no store

class DesktopBackend : public SecretBackend {
public:
    SecretResult Store(const SecretAttributes& attrs, std::string_view label, std::string_view secret) override {
        std::string l, s;
        if (!AllUtf8Exact(attrs) || !ToUtf8Exact(label, l) || !ToUtf8Exact(secret, s)) return SecretResult::kFailed;
        return SecretResult::kNotAvailable;
    }
    SecretResult Lookup(const SecretAttributes& attrs, std::string&) override {
        return AllUtf8Exact(attrs) ? SecretResult::kNotAvailable : SecretResult::kFailed;
    }
    SecretResult Clear(const SecretAttributes& attrs) override {
        return AllUtf8Exact(attrs) ? SecretResult::kNotAvailable : SecretResult::kFailed;
    }
};

#endif

std::shared_ptr<SecretBackend> Desktop() {
    static std::shared_ptr<SecretBackend> backend = std::make_shared<DesktopBackend>();
    return backend;
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_secret() {
    static const qrx::SecretFacility table{qrx::Desktop};
    return &table;
}
