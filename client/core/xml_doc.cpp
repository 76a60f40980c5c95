#include "xml_doc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <cstring>

#include "gbk.h"
#include "safe_file.h"

namespace xmldoc {
namespace {

const xmlChar* X(const std::string& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }

// GBK to the document's UTF-8.
std::string In(const std::string& gbkText) { return gbk::ToUtf8(gbkText); }

// The document's UTF-8 to GBK; a character GBK cannot hold becomes "?".
std::string Out(const xmlChar* utf8) {
  if (!utf8) return std::string();
  const std::string s(reinterpret_cast<const char*>(utf8));
  std::string out;
  if (gbk::FromUtf8(s, &out)) return out;
  out.clear();
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    std::string one;
    out += gbk::FromUtf8(s.substr(i, n), &one) ? one : std::string("?");
    i += n;
  }
  return out;
}

std::string OutOwned(xmlChar* utf8) {
  std::string r = Out(utf8);
  xmlFree(utf8);
  return r;
}

xmlNode* ElementAt(xmlNode* parent, int position) {
  if (!parent || position < 0) return nullptr;
  int i = 0;
  for (xmlNode* c = parent->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (i++ == position) return c;
  }
  return nullptr;
}

void RemoveNode(xmlNode* n) {
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

struct LibraryInit {
  LibraryInit() { xmlInitParser(); }
};

// No network, no document type loading, entities left unexpanded, no messages on stderr;
// white space between elements dropped so that saves can indent.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

int Element::ChildCount() const {
  if (!node_) return 0;
  int n = 0;
  for (xmlNode* c = node_->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) ++n;
  return n;
}

Element Element::Child(int position) const { return Element(ElementAt(node_, position)); }

bool Element::RemoveChild(int position) {
  xmlNode* c = ElementAt(node_, position);
  if (!c) return false;
  RemoveNode(c);
  return true;
}

void Element::RemoveAllChildren() {
  if (!node_) return;
  while (node_->children) RemoveNode(node_->children);
}

Element Element::AppendChild(const std::string& tag) {
  if (!node_) return Element();
  xmlNode* n = xmlNewDocNode(node_->doc, nullptr, X(In(tag)), nullptr);
  if (!n) return Element();
  return Element(xmlAddChild(node_, n));
}

bool Element::HasAttributes() const { return node_ && node_->properties; }

std::string Element::FirstAttribute() const {
  if (!HasAttributes()) return std::string();
  return OutOwned(xmlNodeListGetString(node_->doc, node_->properties->children, 1));
}

void Element::SetFirstAttribute(const std::string& value) {
  if (!HasAttributes()) return;
  xmlAttr* a = node_->properties;
  xmlSetNsProp(node_, a->ns, a->name, X(In(value)));
}

bool Element::HasAttribute(const std::string& name) const {
  return node_ && xmlHasProp(node_, X(In(name))) != nullptr;
}

void Element::SetAttribute(const std::string& name, const std::string& value) {
  if (node_) xmlSetProp(node_, X(In(name)), X(In(value)));
}

bool Element::IsTextOnly() const {
  if (!node_ || !node_->children || node_->children != node_->last) return false;
  return node_->children->type == XML_TEXT_NODE || node_->children->type == XML_CDATA_SECTION_NODE;
}

std::string Element::Text() const {
  if (!node_) return std::string();
  return OutOwned(xmlNodeGetContent(node_));
}

void Element::SetText(const std::string& text) {
  if (!node_) return;
  RemoveAllChildren();
  // A text node takes its content raw; the writer escapes it.
  xmlAddChild(node_, xmlNewDocText(node_->doc, X(In(text))));
}

Document::Document() { static LibraryInit init; }

Document::~Document() {
  if (doc_) xmlFreeDoc(doc_);
}

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error) {
  // Checked before opening too, so that opening a FIFO never waits for a writer.
  struct stat st;
  const bool regular = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || !safefile::ReadRegularFile(path, Document::kMaxFileSize, true, bytes)) {
    if (error) *error = "cannot read " + path + " (missing, not a regular file, or too large)";
    return false;
  }
  return true;
}

bool Document::LoadFile(const std::string& path, std::string* error) {
  std::string bytes;
  return ReadFileBytes(path, &bytes, error) && LoadBytes(bytes, error);
}

bool Document::LoadBytes(const std::string& bytes, std::string* error) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    if (error) *error = "out of memory";
    return false;
  }
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    kParseOptions);
  std::string why;
  if (!doc) {
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    why = "not well-formed XML";
    if (e && e->message) {
      why += ": ";
      why += e->message;
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    }
  } else if (doc->intSubset || doc->extSubset) {
    why = "a document type declaration is not accepted";
  } else if (!xmlDocGetRootElement(doc) || !xmlDocGetRootElement(doc)->properties) {
    why = "the document element has no attribute";
  }
  xmlFreeParserCtxt(ctxt);
  if (!why.empty()) {
    if (doc) xmlFreeDoc(doc);
    if (error) *error = why;
    return false;
  }
  if (doc_) xmlFreeDoc(doc_);
  doc_ = doc;
  return true;
}

std::string Document::Bytes() const {
  if (!doc_) return std::string();
  xmlChar* mem = nullptr;
  int size = 0;
  const char* encoding = doc_->encoding ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  xmlDocDumpFormatMemoryEnc(doc_, &mem, &size, encoding, 1);
  std::string out;
  if (mem) out.assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return out;
}

bool Document::SaveFile(const std::string& path, std::string* error) const {
  const std::string bytes = Bytes();
  if (bytes.empty()) {
    if (error) *error = "the document could not be written out";
    return false;
  }
  return safefile::WriteFile(path, bytes, error);
}

Element Document::Root() const { return Element(doc_ ? xmlDocGetRootElement(doc_) : nullptr); }

std::unique_ptr<Document> Document::Copy() const {
  auto d = std::make_unique<Document>();
  if (doc_) d->doc_ = xmlCopyDoc(doc_, 1);
  return d;
}

}  // namespace xmldoc
