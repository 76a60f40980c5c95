#pragma once
// A small XML document over libxml2 for the address book: texts in and out are the
// document's own UTF-8, kept exactly; positions count element children only. Files are
// measured before they are parsed (sizes, counts, nesting), then parsed without network
// access, document type definitions or entity expansion, and saved through the safe write.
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
  // A walk over the element children in one pass: the first, then each next sibling.
  Element FirstChild() const;
  Element NextSibling() const;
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

// The most a document may hold; a file beyond any of them is refused before it is parsed.
// What they admit loads, with the page's tree and list, within about 2 s and 400 MiB.
struct Limits {
  // Far above a book of 100,000 contacts (7 to 14 MB).
  int64_t fileSize = 32 * 1024 * 1024;
  // Elements, comments and processing instructions together. A book holds one element per
  // contact or group, and each contact costs the page about 2.5 KB (document, tree node,
  // list row): 120,000 leave room above the largest book asked for (100,000 contacts).
  int64_t nodes = 120000;
  // A book's elements carry one attribute each ("备注"; the root its caption). More on one
  // element is refused because the parser checks each against all before it.
  int attributesPerElement = 64;
  // Two per element on average.
  int64_t attributes = 240000;
  // The parser's own limit; the book uses four levels.
  int depth = 256;
  // One text or attribute value: above the most the contact editor can store (nine values
  // of 32767 characters), which keeps every cell and edit box quick.
  int64_t textSize = 1024 * 1024;
};
inline constexpr Limits kLimits{};

// Reads a regular file of at most kLimits.fileSize bytes; a FIFO or device is refused
// without waiting.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error);

// Whether BYTES stay within LIMITS, measured in one pass over the text as the parser will
// read it (UTF-16 and other encodings that are not ASCII-compatible are decoded first). A
// document type declaration is refused here. *error names the first limit passed.
bool CheckShape(const std::string& bytes, const Limits& limits, std::string* error);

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

  // Reads a regular file within the limits and parses it. A file beyond a limit, not
  // well-formed, declaring a document type, or whose document element has no attribute
  // fails with *error set (Chinese, for the user); the document then keeps what it held.
  bool LoadFile(const std::string& path, std::string* error);
  // The same checks on bytes already read.
  bool LoadBytes(const std::string& bytes, std::string* error);
  // Saves the whole document in its declared encoding (UTF-8 when it declares none),
  // unless the saved file would pass a limit. A failed save leaves the file whole.
  bool SaveFile(const std::string& path, std::string* error) const;
  std::string Bytes() const;

  bool Loaded() const { return doc_ != nullptr; }
  Element Root() const;
  // A deep copy, for changes that must be undone when their save fails.
  std::unique_ptr<Document> Copy() const;
  void Swap(Document& other) { std::swap(doc_, other.doc_); }

 private:
  _xmlDoc* doc_ = nullptr;
};

}  // namespace xmldoc
