#include "xml_doc.h"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "safe_file.h"

namespace xmldoc {
namespace {

const xmlChar* X(const std::string& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }

std::string Owned(xmlChar* utf8) {
  if (!utf8) return std::string();
  std::string r(reinterpret_cast<const char*>(utf8));
  xmlFree(utf8);
  return r;
}

xmlNode* ElementFrom(xmlNode* n) {
  while (n && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

xmlNode* ElementAt(xmlNode* parent, int position) {
  if (!parent || position < 0) return nullptr;
  int i = 0;
  for (xmlNode* c = ElementFrom(parent->children); c; c = ElementFrom(c->next))
    if (i++ == position) return c;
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

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, size_t at, const char* what) {
  return s.compare(at, std::strlen(what), what) == 0;
}

// BYTES in the encoding FROM as UTF-8; false at the first sequence that is not FROM.
bool Decode(const std::string& bytes, const std::string& from, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  std::vector<char> buf(64 * 1024);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  bool ok = true;
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out->append(buf.data(), static_cast<size_t>(o - buf.data()));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// The encoding the parser will read BYTES in, when it is not ASCII-compatible or not
// UTF-8: from a byte-order mark, the first characters, or the declaration. Empty for
// UTF-8 and ASCII, whose bytes the shape is measured on as they stand.
std::string EncodingToDecode(const std::string& b) {
  auto at = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return std::string();
  if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) return "UTF-32BE";
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) return "UTF-32LE";
  if (at(0) == 0xFE && at(1) == 0xFF) return "UTF-16BE";
  if (at(0) == 0xFF && at(1) == 0xFE) return "UTF-16LE";
  if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x3C) return "UTF-32BE";
  if (at(0) == 0x3C && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00) return "UTF-32LE";
  if (at(0) == 0x00 && at(1) == 0x3C && at(2) == 0x00 && at(3) == 0x3F) return "UTF-16BE";
  if (at(0) == 0x3C && at(1) == 0x00 && at(2) == 0x3F && at(3) == 0x00) return "UTF-16LE";
  if (at(0) == 0x4C && at(1) == 0x6F && at(2) == 0xA7 && at(3) == 0x94) return "EBCDIC-US";
  // The declaration, on ASCII-compatible bytes.
  if (!StartsWith(b, 0, "<?xml")) return std::string();
  const size_t end = b.find("?>");
  if (end == std::string::npos || end > 1024) return std::string();
  const std::string decl = b.substr(0, end);
  size_t e = decl.find("encoding");
  if (e == std::string::npos) return std::string();
  e = decl.find_first_of("\"'", e);
  if (e == std::string::npos) return std::string();
  const size_t close = decl.find(decl[e], e + 1);
  if (close == std::string::npos) return std::string();
  const std::string name = Upper(decl.substr(e + 1, close - e - 1));
  if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") return std::string();
  // The parser keeps to 8-bit input labelled UTF-16 or UTF-32.
  if (name.rfind("UTF-16", 0) == 0 || name.rfind("UTF16", 0) == 0 || name.rfind("UTF-32", 0) == 0 ||
      name.rfind("UCS", 0) == 0)
    return std::string();
  return name;
}

// The most bytes between "&" and ";" of a reference read here ("#x10FFFF" with leading
// zeros to spare): the search for the ";" stops there, so the pass stays linear.
constexpr size_t kLongestReference = 32;

// Whether CP is a character of XML 1.0.
bool IsXmlChar(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The bytes of a character reference's character in UTF-8 (the body between "&#" and
// ";"); 0 when it is no reference to a character of XML.
int CharReferenceSize(const char* body, size_t len) {
  const bool hex = len > 0 && body[0] == 'x';
  size_t k = hex ? 1 : 0;
  if (k == len) return 0;
  unsigned long cp = 0;
  for (; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(body[k]);
    const int d = std::isdigit(c) ? c - '0' : hex && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1;
    if (d < 0) return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    if (cp > 0x10FFFF) return 0;
  }
  if (!IsXmlChar(cp)) return 0;
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The size of T[from, to) once its references are replaced: a predefined entity is one
// byte, a character reference the UTF-8 of its character. -1 at the first "&" that begins
// neither (without a document type no other entity exists, and the parser would report
// every such "&" on its own, a run of them taking seconds).
int64_t DecodedSize(const std::string& t, size_t from, size_t to) {
  int64_t size = 0;
  for (size_t i = from; i < to;) {
    const char* amp = static_cast<const char*>(std::memchr(t.data() + i, '&', to - i));
    const size_t at = amp ? static_cast<size_t>(amp - t.data()) : to;
    size += static_cast<int64_t>(at - i);
    if (at == to) break;
    const size_t window = std::min(to - at, kLongestReference + 2);
    const char* semi = static_cast<const char*>(std::memchr(t.data() + at, ';', window));
    if (!semi) return -1;
    const char* body = t.data() + at + 1;
    const size_t len = static_cast<size_t>(semi - body);
    int one = 0;
    if (len >= 1 && body[0] == '#') {
      one = CharReferenceSize(body + 1, len - 1);
    } else {
      const std::string name(body, len);
      if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") one = 1;
    }
    if (one == 0) return -1;
    size += one;
    i = static_cast<size_t>(semi - t.data()) + 1;
  }
  return size;
}

// Whether T holds a character XML does not allow (a control character other than tab, line
// feed and carriage return, a surrogate, U+FFFE or U+FFFF, as UTF-8 bytes), which the
// parser would report one by one. Other bytes are left to the parser.
bool HasForbiddenCharacter(const std::string& t) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return true;
    if (c == 0xED && i + 1 < n && b[i + 1] >= 0xA0 && b[i + 1] <= 0xBF) return true;
    if (c == 0xEF && i + 2 < n && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF)) return true;
  }
  return false;
}

bool Holds(const std::string& t, size_t from, size_t to, const char* what) {
  const size_t len = std::strlen(what);
  return to > from && memmem(t.data() + from, to - from, what, len) != nullptr;
}

// One pass over TEXT (UTF-8, or bytes in which the markup characters stand only for
// themselves), as the parser reads it, up to the first limit passed. Texts are measured
// as the document will hold them, so that a saved book measures what it measured loaded.
bool MeasureShape(const std::string& t, const Limits& limits, std::string* why) {
  const size_t n = t.size();
  int64_t nodes = 0;
  int64_t attributes = 0;
  int depth = 0;
  int64_t text = 0;  // the text node under way: runs of characters and CDATA sections
  auto fail = [&](const std::string& what) {
    *why = what;
    return false;
  };
  auto moreText = [&](int64_t len) {
    text += len;
    return text <= limits.textSize;
  };
  const std::string tooLong = "有一段文字超过 " + std::to_string(limits.textSize / 1024) + " KB";
  // Faults the parser would report at every occurrence, each costing it a microsecond or
  // (a comment's "--") the whole comment so far: refused at the first one.
  const std::string notWellFormed = "不是格式正确的 XML 文件（";
  const std::string badReference = notWellFormed + "有“&”不是实体引用或字符引用）";
  if (HasForbiddenCharacter(t)) return fail(notWellFormed + "含有 XML 不允许的字符）");
  auto node = [&] { return ++nodes <= limits.nodes; };
  const std::string tooMany = "元素超过 " + std::to_string(limits.nodes) + " 个";
  size_t i = 0;
  while (i < n) {
    const char* lt = static_cast<const char*>(std::memchr(t.data() + i, '<', n - i));
    const size_t at = lt ? static_cast<size_t>(lt - t.data()) : n;
    const int64_t decoded = DecodedSize(t, i, at);
    if (decoded < 0) return fail(badReference);
    if (Holds(t, i, at, "]]>")) return fail(notWellFormed + "文字中有“]]>”）");
    if (!moreText(decoded)) return fail(tooLong);
    if (!lt) break;
    i = at + 1;
    if (StartsWith(t, i, "!--")) {
      const size_t end = t.find("-->", i + 3);
      const size_t stop = end == std::string::npos ? n : end;
      if (Holds(t, i + 3, stop, "--") || (stop == end && stop > i + 3 && t[stop - 1] == '-'))
        return fail(notWellFormed + "注释中有“--”）");
      if (!node()) return fail(tooMany);
      text = 0;
      i = end == std::string::npos ? n : end + 3;
      continue;
    }
    if (StartsWith(t, i, "![CDATA[")) {
      const size_t end = t.find("]]>", i + 8);
      const size_t stop = end == std::string::npos ? n : end;
      if (!node()) return fail(tooMany);
      if (!moreText(static_cast<int64_t>(stop - (i + 8)))) return fail(tooLong);
      i = end == std::string::npos ? n : end + 3;
      continue;
    }
    if (StartsWith(t, i, "!")) return fail("含有文档类型声明");
    if (StartsWith(t, i, "?")) {
      const size_t end = t.find("?>", i + 1);
      if (!node()) return fail(tooMany);
      text = 0;
      i = end == std::string::npos ? n : end + 2;
      continue;
    }
    text = 0;
    if (StartsWith(t, i, "/")) {
      const char* gt = static_cast<const char*>(std::memchr(t.data() + i, '>', n - i));
      if (depth > 0) --depth;
      i = gt ? static_cast<size_t>(gt - t.data()) + 1 : n;
      continue;
    }
    // A start tag: its attributes are its "=" outside quoted values.
    if (!node()) return fail(tooMany);
    if (++depth > limits.depth) return fail("嵌套超过 " + std::to_string(limits.depth) + " 层");
    int here = 0;
    bool empty = false;
    while (i < n && t[i] != '>') {
      const char c = t[i];
      if (c == '"' || c == '\'') {
        const size_t close = t.find(c, i + 1);
        const size_t stop = close == std::string::npos ? n : close;
        const int64_t decoded = DecodedSize(t, i + 1, stop);
        if (decoded < 0) return fail(badReference);
        if (decoded > limits.textSize) return fail(tooLong);
        i = stop == n ? n : stop + 1;
        continue;
      }
      if (c == '=') {
        if (++here > limits.attributesPerElement)
          return fail("一个元素的属性超过 " + std::to_string(limits.attributesPerElement) + " 个");
        if (++attributes > limits.attributes) return fail("属性超过 " + std::to_string(limits.attributes) + " 个");
      }
      empty = c == '/';
      ++i;
    }
    if (empty) --depth;
    if (i < n) ++i;
  }
  return true;
}

}  // namespace

bool CheckShape(const std::string& bytes, const Limits& limits, std::string* error) {
  std::string why;
  if (static_cast<int64_t>(bytes.size()) > limits.fileSize) {
    why = "文件超过 " + std::to_string(limits.fileSize / (1024 * 1024)) + " MB";
  } else {
    const std::string encoding = EncodingToDecode(bytes);
    std::string decoded;
    if (!encoding.empty() && !Decode(bytes, encoding, &decoded))
      why = "无法按 " + encoding + " 编码读取";
    else
      MeasureShape(encoding.empty() ? bytes : decoded, limits, &why);
  }
  if (why.empty()) return true;
  if (error) *error = why;
  return false;
}

int Element::ChildCount() const {
  int n = 0;
  for (Element c = FirstChild(); c.Valid(); c = c.NextSibling()) ++n;
  return n;
}

Element Element::Child(int position) const { return Element(ElementAt(node_, position)); }

Element Element::FirstChild() const { return Element(node_ ? ElementFrom(node_->children) : nullptr); }

Element Element::NextSibling() const { return Element(node_ ? ElementFrom(node_->next) : nullptr); }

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
  xmlNode* n = xmlNewDocNode(node_->doc, nullptr, X(tag), nullptr);
  if (!n) return Element();
  return Element(xmlAddChild(node_, n));
}

bool Element::HasAttributes() const { return node_ && node_->properties; }

std::string Element::FirstAttribute() const {
  if (!HasAttributes()) return std::string();
  return Owned(xmlNodeListGetString(node_->doc, node_->properties->children, 1));
}

void Element::SetFirstAttribute(const std::string& value) {
  if (!HasAttributes()) return;
  xmlAttr* a = node_->properties;
  xmlSetNsProp(node_, a->ns, a->name, X(value));
}

bool Element::HasAttribute(const std::string& name) const {
  return node_ && xmlHasProp(node_, X(name)) != nullptr;
}

void Element::SetAttribute(const std::string& name, const std::string& value) {
  if (node_) xmlSetProp(node_, X(name), X(value));
}

bool Element::IsTextOnly() const {
  if (!node_ || !node_->children || node_->children != node_->last) return false;
  return node_->children->type == XML_TEXT_NODE || node_->children->type == XML_CDATA_SECTION_NODE;
}

std::string Element::Text() const {
  if (!node_) return std::string();
  // One text child: its content as it stands, without a copy made by the library.
  if (IsTextOnly() && node_->children->content) return reinterpret_cast<const char*>(node_->children->content);
  return Owned(xmlNodeGetContent(node_));
}

void Element::SetText(const std::string& text) {
  if (!node_) return;
  RemoveAllChildren();
  // A text node takes its content raw; the writer escapes it.
  xmlAddChild(node_, xmlNewDocText(node_->doc, X(text)));
}

Document::Document() { static LibraryInit init; }

Document::~Document() {
  if (doc_) xmlFreeDoc(doc_);
}

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error) {
  // Checked before opening too, so that opening a FIFO never waits for a writer.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "文件不存在或不是普通文件：" + path;
    return false;
  }
  if (st.st_size > kLimits.fileSize || !safefile::ReadRegularFile(path, kLimits.fileSize, true, bytes)) {
    if (error)
      *error = st.st_size > kLimits.fileSize
                   ? "文件超过 " + std::to_string(kLimits.fileSize / (1024 * 1024)) + " MB：" + path
                   : "文件无法读取：" + path;
    return false;
  }
  return true;
}

bool Document::LoadFile(const std::string& path, std::string* error) {
  std::string bytes;
  return ReadFileBytes(path, &bytes, error) && LoadBytes(bytes, error);
}

bool Document::LoadBytes(const std::string& bytes, std::string* error) {
  std::string why;
  if (!CheckShape(bytes, kLimits, &why)) {
    if (error) *error = why;
    return false;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    if (error) *error = "内存不足";
    return false;
  }
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    kParseOptions);
  if (!doc) {
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    why = "不是格式正确的 XML 文件";
    if (e && e->line > 0) why += "（第 " + std::to_string(e->line) + " 行";
    if (e && e->message) {
      std::string m = e->message;
      while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
      why += (e->line > 0 ? "：" : "（") + m;
    }
    if (e && (e->line > 0 || e->message)) why += "）";
  } else if (doc->intSubset || doc->extSubset) {
    why = "含有文档类型声明";
  } else if (!xmlDocGetRootElement(doc) || !xmlDocGetRootElement(doc)->properties) {
    why = "根元素没有属性";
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
    if (error) *error = "无法写出通讯录";
    return false;
  }
  // Never written is what could not be read back.
  std::string why;
  if (!CheckShape(bytes, kLimits, &why)) {
    if (error) *error = "超过上限（" + why + "）";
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
