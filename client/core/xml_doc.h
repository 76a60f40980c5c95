#pragma once
// A small XML document over libxml2 for the address book: texts in and out are GBK,
// positions count element children only, files are parsed without network access,
// document type definitions or entity expansion, and saved through the safe write.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

struct _xmlDoc;
struct _xmlNode;

namespace xmldoc {

// A handle on one element of a Document; null when a look-up found nothing. It stays
// valid while its document lives and the element is not removed.
class Element {
 public:
  Element() = default;
  explicit Element(_xmlNode* node) : node_(node) {}
  bool Valid() const { return node_ != nullptr; }
  bool operator==(const Element& o) const { return node_ == o.node_; }

  // Element children only; white space, text and comments do not count.
  int ChildCount() const;
  Element Child(int position) const;
  bool RemoveChild(int position);
  void RemoveAllChildren();
  // Appends a new empty element as the last child.
  Element AppendChild(const std::string& tag);

  bool HasAttributes() const;
  std::string FirstAttribute() const;
  void SetFirstAttribute(const std::string& value);
  bool HasAttribute(const std::string& name) const;
  void SetAttribute(const std::string& name, const std::string& value);

  // Whether the whole content is one text (the element holds nothing else).
  bool IsTextOnly() const;
  std::string Text() const;
  // Replaces the whole content by one text.
  void SetText(const std::string& text);

 private:
  _xmlNode* node_ = nullptr;
};

// Reads a regular file of at most Document::kMaxFileSize bytes; a FIFO or device is
// refused without waiting.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error);

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }
  Document& operator=(Document&& o) noexcept {
    std::swap(doc_, o.doc_);
    return *this;
  }

  // Reads a regular file of at most kMaxFileSize bytes and parses it. A file that is not
  // well-formed, declares a document type, or whose document element has no attribute
  // fails with *error set; the document then keeps what it held.
  bool LoadFile(const std::string& path, std::string* error);
  // The same checks on bytes already read.
  bool LoadBytes(const std::string& bytes, std::string* error);
  // Saves the whole document in its declared encoding (UTF-8 when it declares none).
  // A failed save leaves the file whole.
  bool SaveFile(const std::string& path, std::string* error) const;
  std::string Bytes() const;

  bool Loaded() const { return doc_ != nullptr; }
  Element Root() const;
  // A deep copy, for changes that must be undone when their save fails.
  std::unique_ptr<Document> Copy() const;
  void Swap(Document& other) { std::swap(doc_, other.doc_); }

  static constexpr int64_t kMaxFileSize = 32 * 1024 * 1024;

 private:
  _xmlDoc* doc_ = nullptr;
};

}  // namespace xmldoc
