#define SECRET_API_SUBJECT_TO_CHANGE 1  // for the session's object path, to close it when done
#include "secure_storage/libsecret_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <functional>
#include <utility>

#include "support/glib_ptr.hpp"

namespace korvik::secure_storage {
namespace {

const SecretSchema kSchema = {"app.korvik.desktop.SessionToken",
                              SECRET_SCHEMA_NONE,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// Once a deadline has cancelled a request, how long the request still gets to wind down before it is
// abandoned.
constexpr guint kGraceMillis = 1000;

// A GLib call's error out-parameter, freed when it goes out of scope.
class GErrorText {
 public:
  GError** out() { return &raw_; }
  bool set() const { return raw_ != nullptr; }
  std::string text() const { return raw_ != nullptr ? raw_->message : "error desconocido"; }
  ~GErrorText() { GErrorPtr owned(raw_); }

 private:
  GError* raw_ = nullptr;
};

using SecretValuePtr = GOwned<SecretValue, secret_value_unref>;
// A finished request's result; the request hands over one reference.
using AsyncResultPtr = GObjectPtr<GAsyncResult>;

// The private main context that one item's requests run on. GDBus hands the proxy's clean-up (signal
// subscriptions' destroy notifications) to the context the proxy was made on, so the context lives as long as
// the proxy and is drained once the proxy is gone.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) {}
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;
  ~PrivateContext() {
    for (int i = 0; i < 100 && g_main_context_iteration(context_.get(), FALSE); ++i) {
    }
  }
  GMainContext* get() const { return context_.get(); }

 private:
  GMainContextPtr context_;
};

// One asynchronous GIO request driven to its end on a private main context, as the synchronous GIO calls do,
// but cancelled when the deadline passes.
class Request {
 public:
  Request(GMainContext* context, std::chrono::milliseconds timeout) : context_(context), timeout_(timeout) {}

  // `start(cancellable, callback, data)` begins the request. Returns its GAsyncResult (owned by the caller)
  // or the deadline's text.
  StoreResult<AsyncResultPtr> run(
      const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start) {
    GMainContext* context = context_;
    g_main_context_push_thread_default(context);
    // Shared with the callback, which may come after an abandoned wait: then it is never freed.
    auto* pending = new Pending{};
    pending->cancellable = g_cancellable_new();
    start(pending->cancellable, &Request::on_done, pending);

    GSourcePtr deadline(g_timeout_source_new(static_cast<guint>(timeout_.count())));
    g_source_set_callback(
        deadline.get(),
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          p->timed_out = true;
          g_cancellable_cancel(p->cancellable);
          return G_SOURCE_REMOVE;
        },
        pending, nullptr);
    g_source_attach(deadline.get(), context);
    GSourcePtr grace;

    bool abandoned = false;
    while (!pending->done) {
      if (pending->timed_out && grace == nullptr) {
        grace.reset(g_timeout_source_new(kGraceMillis));
        g_source_set_callback(
            grace.get(),
            [](gpointer data) -> gboolean {
              static_cast<Pending*>(data)->grace_over = true;
              return G_SOURCE_REMOVE;
            },
            pending, nullptr);
        g_source_attach(grace.get(), context);
      }
      if (pending->grace_over) {
        abandoned = true;
        break;
      }
      g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(deadline.get());
    if (grace) g_source_destroy(grace.get());
    g_main_context_pop_thread_default(context);

    if (abandoned) return std::unexpected(StoreError::other(timeout_text()));
    AsyncResultPtr result(pending->result);
    bool timed_out = pending->timed_out;
    g_object_unref(pending->cancellable);
    delete pending;
    timed_out_ = timed_out;
    return result;
  }

  // Whether the last run's request was cancelled by its deadline (its error then says only "cancelled").
  bool timed_out() const { return timed_out_; }
  std::string timeout_text() const {
    return fmt::format("el Secret Service no respondió en {} ms", timeout_.count());
  }
  // The text for a request that finished with `error`.
  std::string error_text(const GErrorText& error) const { return timed_out_ ? timeout_text() : error.text(); }

 private:
  struct Pending {
    GCancellable* cancellable = nullptr;
    GAsyncResult* result = nullptr;
    bool done = false;
    bool timed_out = false;
    bool grace_over = false;
  };
  static void on_done(GObject*, GAsyncResult* result, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    p->result = G_ASYNC_RESULT(g_object_ref(result));
    p->done = true;
  }

  GMainContext* context_;
  std::chrono::milliseconds timeout_;
  bool timed_out_ = false;
};

// Borrows the strings: they must outlive the table.
GHashTablePtr new_attributes(const std::string& service, const std::string& account) {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return attributes;
}

class SecretServiceItem final : public SecretItem {
 public:
  SecretServiceItem(std::unique_ptr<PrivateContext> context, SecretService* service, std::string service_name,
                    std::string account, std::chrono::milliseconds timeout)
      : context_(std::move(context)),
        service_(service),
        service_name_(std::move(service_name)),
        account_(std::move(account)),
        timeout_(timeout) {}

  ~SecretServiceItem() override {
    // Close our session on the service (no answer awaited); the proxy goes with it.
    const gchar* session = secret_service_get_session_dbus_path(service_.get());
    GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get()));
    if (session != nullptr && connection != nullptr) {
      g_dbus_connection_call(connection, g_dbus_proxy_get_name(G_DBUS_PROXY(service_.get())), session,
                             "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
    g_main_context_push_thread_default(context_->get());
    service_.reset();  // its clean-up goes to the private context
    g_main_context_pop_thread_default(context_->get());
  }

  StoreResult<void> set_password(std::string_view password) override {
    SecretValuePtr value(
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
    auto attributes = new_attributes(service_name_, account_);
    std::string label = "Korvik Desktop: token de sesión";
    Request request(context_->get(), timeout_);
    auto result = request.run([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_store(service_.get(), &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                           label.c_str(), value.get(), cancel, done, data);
    });
    if (!result) return std::unexpected(result.error());
    GErrorText error;
    gboolean stored = secret_service_store_finish(service_.get(), result->get(), error.out());
    if (!stored) return std::unexpected(StoreError::other(request.error_text(error)));
    return {};
  }

  StoreResult<std::string> get_password() override {
    auto found = search(true);
    if (!found) return std::unexpected(found.error());
    StoreResult<std::string> answer = std::unexpected(StoreError::no_entry());
    if (!found->empty()) {
      SecretValuePtr value(secret_item_get_secret(found->front()));
      if (value) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        answer = std::string(bytes, length);
      } else {
        answer = std::unexpected(StoreError::other("el llavero no entregó el secreto"));
      }
    }
    return answer;
  }

  StoreResult<void> delete_password() override {
    // Clearing skips locked items without a word, so a locked item would look deleted: find it (unlocking it
    // if the service can) before clearing.
    auto found = search(false);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::unexpected(StoreError::no_entry());
    auto attributes = new_attributes(service_name_, account_);
    Request request(context_->get(), timeout_);
    auto result = request.run([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_clear(service_.get(), &kSchema, attributes.get(), cancel, done, data);
    });
    if (!result) return std::unexpected(result.error());
    GErrorText error;
    gboolean removed = secret_service_clear_finish(service_.get(), result->get(), error.out());
    if (error.set()) return std::unexpected(StoreError::other(request.error_text(error)));
    if (!removed) return std::unexpected(StoreError::no_entry());
    return {};
  }

 private:
  // Our items, unlocked (a prompt may be shown, within the deadline); a locked one that stays locked is an
  // error rather than "no item". With `load_secrets`, their secrets come along.
  class Items {
   public:
    explicit Items(GList* list) : list_(list) {}
    Items(Items&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
    ~Items() { g_list_free_full(list_, g_object_unref); }
    bool empty() const { return list_ == nullptr; }
    ::SecretItem* front() const { return static_cast<::SecretItem*>(list_->data); }
    GList* list() const { return list_; }

   private:
    GList* list_;
  };

  StoreResult<Items> search(bool load_secrets) {
    auto attributes = new_attributes(service_name_, account_);
    Request request(context_->get(), timeout_);
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    auto result = request.run([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_search(service_.get(), &kSchema, attributes.get(), flags, cancel, done, data);
    });
    if (!result) return std::unexpected(result.error());
    GErrorText error;
    Items items(secret_service_search_finish(service_.get(), result->get(), error.out()));
    if (error.set()) return std::unexpected(StoreError::other(request.error_text(error)));
    for (GList* l = items.list(); l != nullptr; l = l->next) {
      if (secret_item_get_locked(static_cast<::SecretItem*>(l->data))) {
        return std::unexpected(StoreError::other("el llavero está bloqueado"));
      }
    }
    return items;
  }

  std::unique_ptr<PrivateContext> context_;  // outlives service_ (members go in reverse order)
  GObjectPtr<SecretService> service_;
  std::string service_name_;
  std::string account_;
  std::chrono::milliseconds timeout_;
};

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(SecretServiceOptions options) : options_(options) {}

  std::string_view backend_name() const override { return kSecretServiceBackend; }

  StoreResult<std::unique_ptr<SecretItem>> open(std::string_view service, std::string_view account) override {
    // A fresh proxy per call: it survives restarts of the keyring daemon, which a cached one would not.
    auto context = std::make_unique<PrivateContext>();
    Request request(context->get(), options_.request_timeout);
    auto result = request.run([](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancel, done, data);
    });
    if (!result) return std::unexpected(result.error());
    GErrorText error;
    SecretService* proxy = secret_service_open_finish(result->get(), error.out());
    if (proxy == nullptr) return std::unexpected(StoreError::other(request.error_text(error)));
    return std::make_unique<SecretServiceItem>(std::move(context), proxy, std::string(service),
                                               std::string(account), options_.request_timeout);
  }

 private:
  SecretServiceOptions options_;
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_service_store(SecretServiceOptions options) {
  return std::make_unique<SecretServiceStore>(options);
}

}  // namespace korvik::secure_storage
