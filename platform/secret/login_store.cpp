/*
 * Keeps the login record as name=value lines in a private file of the store's folder. The user
 * name and remember switch are stored in Base64. The password is either sealed with libsodium's
 * secretbox under a random key kept in a second file, or replaced by a line saying the secret
 * service keeps it. Read takes the lines in any order and unseals only when both the sealed text
 * and a key of the right length are there. Write and MarkKeptByService both go through WriteData,
 * which makes the folder and files private before writing and removes what it created when a later
 * step fails.
 */
#include "login_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "safe_file.h"

namespace secret {
namespace {

const char kRecordName[] = "login";
const char kKeyName[] = "login.key";
// Record line saying where the password is; absent when it is sealed in the record.
const char kSecretLine[] = "User_Secret";
const char kInService[] = "service";

// sodium_init gives 0 the first time, 1 when already started and -1 on failure, so calling this
// before every read and write is harmless.
bool SodiumReady() { return sodium_init() >= 0; }

std::string ToBase64(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length counts the terminating NUL, so the string is resized to its text: 3 bytes
  // give a buffer of 5 and a result of 4 characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool FromBase64(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text.empty()) return true;
  // Base64 never decodes to more bytes than it has characters, so the text's length is enough
  // room. No characters are ignored and the whole text must be consumed, so any stray character
  // makes the decoding fail.
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  *bytes = out;
  return true;
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// mkdir -p with 0700 for the folders we create.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    size_t next = folder.find('/', pos + 1);
    path = folder.substr(0, next);
    pos = next;
    if (path.empty() || path == "/") continue;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // The folder must be ours: a folder someone else made could swap the files under us.
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Makes sure path is a regular file of ours with mode 0600, so that the safe write,
// which keeps an existing file's mode, never exposes its content. Non-blocking: a FIFO in
// place of the file is refused at once instead of waiting for a reader.
bool MakePrivate(const std::string& path) {
  // O_NOFOLLOW refuses a symlink at path. fchmod forces 0600 on a file that already existed with a
  // wider mode.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fchmod(fd, 0600) == 0;
  close(fd);
  return ok;
}

bool ReadPrivate(const std::string& path, std::string* data) {
  return safefile::ReadRegularFile(path, 65536, false, data);
}

bool ReadKey(const std::string& path, std::string* key) {
  // A key file of any other length counts as no key, and WriteData then makes a new one over it.
  return ReadPrivate(path, key) && key->size() == crypto_secretbox_KEYBYTES;
}

bool CreateKey(const std::string& path, std::string* key, std::string* error) {
  key->assign(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key->data(), key->size());
  if (!MakePrivate(path)) return Fail(error, "cannot create " + path);
  std::string why;
  if (!safefile::WriteFile(path, *key, &why)) return Fail(error, why);
  return true;
}

std::string Seal(const std::string& key, const std::string& plain) {
  // Layout of the result: the random nonce, then the MAC, then the ciphertext. With libsodium's
  // 24-byte nonce and 16-byte MAC, an 8-byte password gives 48 bytes.
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        reinterpret_cast<const unsigned char*>(key.data()));
  return out;
}

bool Unseal(const std::string& key, const std::string& sealed, std::string* plain) {
  const size_t head = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (key.size() != crypto_secretbox_KEYBYTES || sealed.size() < head) return false;
  std::string out(sealed.size() - head, '\0');
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  // A damaged box or another key fails the MAC check, and *plain is left as it was.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return false;
  *plain = out;
  // Only the local buffer is wiped; the caller's *plain keeps the password.
  sodium_memzero(out.data(), out.size());
  return true;
}

}  // namespace

std::string DefaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is passed over, as is a relative HOME.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::string();  // nowhere to keep it: nothing is kept
    base = std::string(home) + "/.config";
  }
  return base + "/smsdesk";
}

LoginStore::LoginStore() : LoginStore(DefaultFolder()) {}
LoginStore::LoginStore(std::string folder) : folder_(std::move(folder)) {}

std::string LoginStore::RecordPath() const { return folder_ + "/" + kRecordName; }
std::string LoginStore::KeyPath() const { return folder_ + "/" + kKeyName; }

bool LoginStore::Exists() const {
  struct stat st;
  // lstat, so a symlink at the record path does not count as a record.
  return !folder_.empty() && lstat(RecordPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LoginStore::Read(LoginRecord* out, PasswordPlace* place) const {
  *out = LoginRecord();
  if (place) *place = PasswordPlace::kNone;
  std::string data;
  // The record was reset first, so every false return leaves an empty record and kNone.
  if (folder_.empty() || !SodiumReady() || !ReadPrivate(RecordPath(), &data)) return false;
  std::string sealed, kept;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq), value = line.substr(eq + 1), bytes;
    if (name == "User_Pass") {
      sealed = value;
    } else if (name == kSecretLine) {
      kept = value;
    } else if (FromBase64(value, &bytes)) {
      if (name == "User_Name") out->userName = bytes;
      else if (name == "User_Boo") out->remember = bytes;
    }
  }
  // The service note wins over any sealed copy still in the file.
  if (kept == kInService) {
    if (place) *place = PasswordPlace::kService;
    return true;
  }
  if (sealed.empty()) return true;
  if (place) *place = PasswordPlace::kSealed;
  std::string box, key;
  // A bad Base64 box, a missing key or a failed unseal all leave the password empty, while *place
  // still says kSealed.
  if (FromBase64(sealed, &box) && ReadKey(KeyPath(), &key) && !Unseal(key, box, &out->password))
    out->password.clear();
  sodium_memzero(key.data(), key.size());
  return true;
}

bool LoginStore::Write(const LoginRecord& record, std::string* error) const {
  return WriteData(record, false, error);
}

bool LoginStore::MarkKeptByService(const LoginRecord& record, std::string* error) const {
  LoginRecord now;
  PasswordPlace place;
  if (!Read(&now, &place)) return Fail(error, "cannot read " + RecordPath());
  // kNone means the file holds no password at all, so it never matches. The password is compared
  // only when it is sealed. Example: a Remember with a new password before the service's answer
  // seals that password, so this check fails and the new sealed copy stays.
  const bool same = place != PasswordPlace::kNone && now.userName == record.userName &&
                    now.remember == record.remember && (place == PasswordPlace::kService || now.password == record.password);
  sodium_memzero(now.password.data(), now.password.size());
  if (!same) return Fail(error, "the record has changed");
  return WriteData(record, true, error);
}

bool LoginStore::WriteData(const LoginRecord& record, bool inService, std::string* error) const {
  if (!SodiumReady()) return Fail(error, "libsodium cannot start");
  if (!MakeFolders(folder_)) return Fail(error, "cannot create " + folder_);
  // What this write creates goes again when it fails: a key without its record, or an empty
  // record, is left behind by no failure. Files that were there before stay.
  struct stat st;
  // Taken before anything is made, so undo removes only files this call created.
  const bool keyWasThere = lstat(KeyPath().c_str(), &st) == 0;
  const bool recordWasThere = lstat(RecordPath().c_str(), &st) == 0;
  bool keyMade = false;
  auto undo = [&](const std::string& what) {
    if (keyMade) unlink(KeyPath().c_str());
    if (!recordWasThere) unlink(RecordPath().c_str());
    return Fail(error, what);
  };
  std::string sealed;
  if (inService) {
    // The key goes once the record no longer needs it.
  } else if (record.password.empty()) {
    // Forgetting: no copy of the password may stay readable, whatever happens to the record.
    if (unlink(KeyPath().c_str()) != 0 && errno != ENOENT) return Fail(error, "cannot remove " + KeyPath());
  } else {
    std::string key;
    if (!ReadKey(KeyPath(), &key)) {
      // Only a key file that did not exist counts as made. A key of the wrong length that
      // CreateKey overwrites stays on undo.
      keyMade = !keyWasThere;
      std::string why;
      if (!CreateKey(KeyPath(), &key, &why)) return undo(why);
    }
    sealed = ToBase64(Seal(key, record.password));
    sodium_memzero(key.data(), key.size());
  }
  // With the service line or an empty password, User_Pass is written with an empty value.
  std::string data = "User_Name=" + ToBase64(record.userName) + "\nUser_Pass=" + sealed +
                     "\nUser_Boo=" + ToBase64(record.remember) + "\n";
  if (inService) data += std::string(kSecretLine) + "=" + kInService + "\n";
  if (!MakePrivate(RecordPath())) return undo("cannot create " + RecordPath());
  std::string why;
  if (!safefile::WriteFile(RecordPath(), data, &why)) return undo(why);
  // The key goes only after the record saying the service keeps the password is on disk. If the
  // unlink fails, false is returned although the record is already rewritten.
  if (inService && unlink(KeyPath().c_str()) != 0 && errno != ENOENT)
    return Fail(error, "cannot remove " + KeyPath());
  return true;
}

}  // namespace secret
