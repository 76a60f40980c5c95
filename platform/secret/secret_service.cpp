#include "secret_service.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "dyn_lib.h"
#include "session_bus.h"

namespace secret {

// libsecret, and the GLib libraries it brings, are opened with every function below when
// the service is first asked, on the keeper's thread, not at the program's start.
DYNLIB_FUNCTION(GIO_SONAME, g_cancellable_cancel);
DYNLIB_FUNCTION(GIO_SONAME, g_cancellable_is_cancelled);
DYNLIB_FUNCTION(GIO_SONAME, g_cancellable_new);
DYNLIB_FUNCTION(GLIB_SONAME, g_error_free);
DYNLIB_FUNCTION(GLIB_SONAME, g_free);
DYNLIB_FUNCTION(GLIB_SONAME, g_hash_table_insert);
DYNLIB_FUNCTION(GLIB_SONAME, g_hash_table_new_full);
DYNLIB_FUNCTION(GLIB_SONAME, g_hash_table_unref);
DYNLIB_FUNCTION(GLIB_SONAME, g_list_free_full);
DYNLIB_FUNCTION(GLIB_SONAME, g_str_equal);
DYNLIB_FUNCTION(GLIB_SONAME, g_str_hash);
DYNLIB_FUNCTION(GLIB_SONAME, g_strdup);
DYNLIB_FUNCTION(GOBJECT_SONAME, g_object_unref);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_collection_for_alias_sync);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_collection_get_locked);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_item_create_sync);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_item_delete_sync);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_item_get_locked);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_item_get_secret);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_service_open_sync);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_service_get_type);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_service_search_sync);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_value_get);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_value_new);
DYNLIB_FUNCTION(LIBSECRET_SONAME, secret_value_unref);

namespace {

// Items are found by the folder of the login record they belong to.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.smsdesk.Login",
      SECRET_SCHEMA_NONE,
      {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A cancellable that cancels itself once the deadline has passed, so that no call waits
// for an answer longer than that.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    watch_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::milliseconds(kServiceDeadlineMs), [this] { return done_; }))
        g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    watch_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  GCancellable* Get() const { return cancellable_; }
  bool Passed() const { return g_cancellable_is_cancelled(cancellable_); }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watch_;
};

// Frees a GError and says what it meant.
Answer Failed(GError* error, const Deadline& deadline) {
  if (error) g_error_free(error);
  return deadline.Passed() ? Answer::kNoAnswer : Answer::kNoService;
}

template <typename T>
struct Unref {
  T* p;
  explicit Unref(T* q) : p(q) {}
  ~Unref() {
    if (p) g_object_unref(p);
  }
  Unref(const Unref&) = delete;
  Unref& operator=(const Unref&) = delete;
};

struct ItemList {
  GList* items;
  ~ItemList() { g_list_free_full(items, g_object_unref.get()); }
};

GHashTable* Attributes(const std::string& key) {
  GHashTable* attrs = g_hash_table_new_full(g_str_hash.get(), g_str_equal.get(), nullptr, g_free.get());
  g_hash_table_insert(attrs, const_cast<char*>("folder"), g_strdup(key.c_str()));
  return attrs;
}

// A connection of our own (not the shared one), so that what it knows of collections is
// fresh for every call.
::SecretService* Open(const Deadline& deadline, GError** error) {
  return secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.Get(), error);
}

// The items under key, those of locked collections included; nothing is unlocked, and
// secrets are loaded only from unlocked items.
Answer Search(::SecretService* service, const std::string& key, bool loadSecrets, const Deadline& deadline,
              GList** found) {
  GHashTable* attrs = Attributes(key);
  GError* error = nullptr;
  const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  *found = secret_service_search_sync(service, Schema(), attrs, static_cast<SecretSearchFlags>(flags),
                                      deadline.Get(), &error);
  g_hash_table_unref(attrs);
  if (error) return Failed(error, deadline);
  return Answer::kDone;
}

// Whether the default collection, where our secrets go, is locked. A locked collection
// may hide its items from a search, so what is not found may still be there.
bool DefaultLocked(::SecretService* service, const Deadline& deadline) {
  GError* error = nullptr;
  Unref<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.Get(), &error));
  if (error) g_error_free(error);
  return collection.p && secret_collection_get_locked(collection.p);
}

// Without a session bus, or without the libraries, there is no service to ask. The bus is
// looked for first: a GDBus client that finds none would launch one.
bool Loaded() {
  if (!bus::SessionBusExists()) return false;
  for (const char* soname : {LIBSECRET_SONAME, GLIB_SONAME, GOBJECT_SONAME, GIO_SONAME})
    if (!dynlib::Load(soname)) return false;
  return true;
}

class Desktop : public SecretService {
 public:
  Answer Store(const std::string& key, const std::string& secret) override {
    if (!Loaded()) return Answer::kNoService;
    Deadline deadline;
    GError* error = nullptr;
    Unref<::SecretService> service(Open(deadline, &error));
    if (!service.p) return Failed(error, deadline);
    // The default collection as it stands: neither created nor unlocked, which would prompt.
    Unref<SecretCollection> collection(secret_collection_for_alias_sync(
        service.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.Get(), &error));
    if (error) return Failed(error, deadline);
    if (!collection.p) return Answer::kNoCollection;
    if (secret_collection_get_locked(collection.p)) return Answer::kLocked;
    GHashTable* attrs = Attributes(key);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "application/octet-stream");
    Unref<SecretItem> item(secret_item_create_sync(collection.p, Schema(), attrs, "smsdesk remembered password",
                                                   value, SECRET_ITEM_CREATE_REPLACE, deadline.Get(), &error));
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    if (error || !item.p) return Failed(error, deadline);
    return Answer::kDone;
  }

  Answer Lookup(const std::string& key, std::string* secret) override {
    return Walk(key, true, Answer::kNotFound, [secret](SecretItem* item, const Deadline&) {
      SecretValue* value = secret_item_get_secret(item);
      if (!value) return std::optional<Answer>();
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      secret->assign(bytes, length);
      secret_value_unref(value);
      return std::optional<Answer>(Answer::kDone);
    });
  }

  Answer Clear(const std::string& key) override {
    return Walk(key, false, Answer::kDone, [](SecretItem* item, const Deadline& deadline) {
      GError* error = nullptr;
      if (secret_item_delete_sync(item, deadline.Get(), &error)) return std::optional<Answer>();
      return std::optional<Answer>(Failed(error, deadline));
    });
  }

 private:
  // Calls each(item) for the unlocked items under key until it gives an answer. Without
  // one: kLocked when a locked collection may hold an item, otherwise `otherwise`.
  template <typename Each>
  static Answer Walk(const std::string& key, bool loadSecrets, Answer otherwise, Each each) {
    if (!Loaded()) return Answer::kNoService;
    Deadline deadline;
    GError* error = nullptr;
    Unref<::SecretService> service(Open(deadline, &error));
    if (!service.p) return Failed(error, deadline);
    ItemList list{nullptr};
    const Answer searched = Search(service.p, key, loadSecrets, deadline, &list.items);
    if (searched != Answer::kDone) return searched;
    bool locked = false;
    for (GList* l = list.items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        locked = true;
      } else if (const std::optional<Answer> answer = each(item, deadline)) {
        return *answer;
      }
    }
    return locked || DefaultLocked(service.p, deadline) ? Answer::kLocked : otherwise;
  }
};

}  // namespace

std::shared_ptr<SecretService> DesktopSecretService() {
  static std::shared_ptr<SecretService> service = std::make_shared<Desktop>();
  return service;
}

}  // namespace secret
