#include "secret_service.h"

#include <libsecret/secret.h>

#include <cstring>

namespace secret {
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

bool Done(gboolean ok, GError* error) {
  if (error) {
    g_error_free(error);
    return false;
  }
  return ok != FALSE;
}

class Desktop : public SecretService {
 public:
  bool Store(const std::string& key, const std::string& secret) override {
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "application/octet-stream");
    GError* error = nullptr;
    gboolean ok = secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT,
                                                    "smsdesk remembered password", value, nullptr,
                                                    &error, "folder", key.c_str(), nullptr);
    secret_value_unref(value);
    return Done(ok, error);
  }

  bool Lookup(const std::string& key, std::string* secret) override {
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookup_binary_sync(Schema(), nullptr, &error, "folder", key.c_str(), nullptr);
    if (!Done(TRUE, error) || !value) {
      if (value) secret_value_unref(value);
      return false;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    secret->assign(bytes, length);
    secret_value_unref(value);
    return true;
  }

  bool Clear(const std::string& key) override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(Schema(), nullptr, &error, "folder", key.c_str(), nullptr);
    (void)removed;  // false without an error: there was nothing to remove
    return Done(TRUE, error);
  }
};

}  // namespace

std::shared_ptr<SecretService> DesktopSecretService() {
  static std::shared_ptr<SecretService> service = std::make_shared<Desktop>();
  return service;
}

}  // namespace secret
