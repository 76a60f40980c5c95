#include "xlsx_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "sheet_frames.h"

namespace sheet {
namespace {

constexpr uint64_t kMaxSmallPart = 16ull << 20;  // one of the relations parts or a workbook
const int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A part name as the zip holds it: no leading "/", ASCII case folded (part names ignore case).
std::string PartKey(std::string name) {
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  return Lower(name);
}

std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// TARGET of a relation of a part in FOLDER, as a part key.
std::string Resolve(const std::string& folder, const std::string& target) {
  std::string joined = !target.empty() && target.front() == '/' ? target : folder + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string piece = joined.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return PartKey(out);
}

// ---- zip ----

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

// Reads the zip's entries in order; for each entry name whose key WANT accepts, CONSUME reads
// its data from the archive. False on a damaged zip, too many entries or a failed consumer.
bool ForEachEntry(const std::string& zip, const Limits& limits, ParseError* error,
                  const std::function<bool(const std::string& key)>& want,
                  const std::function<bool(const std::string& key, archive* a)>& consume) {
  Archive a(archive_read_new());
  if (!a) return Over(error, "out of memory");
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_memory(a.get(), zip.data(), zip.size()) != ARCHIVE_OK)
    return Bad(error, "not a zip package");
  uint32_t entries = 0;
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) return true;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Bad(error, "the zip package is damaged");
    if (++entries > limits.maxEntries) return Over(error, "the zip package holds too many entries");
    const char* name = archive_entry_pathname(e);
    if (!name || archive_entry_filetype(e) != AE_IFREG) continue;
    const std::string key = PartKey(name);
    if (want(key) && !consume(key, a.get())) return false;
  }
}

// An XML reader over the data of the current zip entry, capped.
struct EntrySource {
  archive* a;
  uint64_t cap;
  uint64_t total = 0;
  bool over = false;
  bool broken = false;
  static int Read(void* ctx, char* buf, int len) {
    auto* s = static_cast<EntrySource*>(ctx);
    la_ssize_t n = archive_read_data(s->a, buf, static_cast<size_t>(len));
    if (n < 0) {
      s->broken = true;
      return -1;
    }
    s->total += static_cast<uint64_t>(n);
    if (s->total > s->cap) {
      s->over = true;
      return -1;
    }
    return static_cast<int>(n);
  }
};

struct ReaderCloser {
  void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderCloser>;

std::string Str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

bool Same(const xmlChar* a, const char* b) { return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0; }

std::string Attr(xmlTextReaderPtr r, const char* name) {
  xmlChar* v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(name));
  std::string out = Str(v);
  xmlFree(v);
  return out;
}

// Attributes by local name, in no namespace (NAMESPACED false) or in any other (r:id), each
// into its string (left empty when missing); one pass, no copies but the values.
void Attrs(xmlTextReaderPtr r, bool namespaced, std::initializer_list<std::pair<const char*, std::string*>> wanted) {
  for (const auto& w : wanted) w.second->clear();
  if (xmlTextReaderMoveToFirstAttribute(r) != 1) return;
  do {
    if ((xmlTextReaderConstNamespaceUri(r) != nullptr) != namespaced) continue;
    const xmlChar* local = xmlTextReaderConstLocalName(r);
    for (const auto& w : wanted)
      if (Same(local, w.first)) *w.second = Str(xmlTextReaderConstValue(r));
  } while (xmlTextReaderMoveToNextAttribute(r) == 1);
  xmlTextReaderMoveToElement(r);
}

std::string NsAttr(xmlTextReaderPtr r, const char* local) {
  std::string out;
  Attrs(r, true, {{local, &out}});
  return out;
}

// The reader at a node, with the node's type and local name taken once.
struct Node {
  xmlTextReaderPtr reader;
  int type;
  const xmlChar* name;
  operator xmlTextReaderPtr() const { return reader; }
};

// Walks every node of the document; STEP gets each node and may stop the walk by returning
// false. False when the document is not well formed or STEP stopped it.
bool Walk(xmlTextReaderPtr r, const std::function<bool(const Node&)>& step) {
  int rc;
  while ((rc = xmlTextReaderRead(r)) == 1)
    if (!step(Node{r, xmlTextReaderNodeType(r), xmlTextReaderConstLocalName(r)})) return false;
  return rc == 0;
}

bool WalkEntry(archive* a, uint64_t cap, ParseError* error, const std::function<bool(const Node&)>& step) {
  EntrySource src{a, cap};
  Reader r(xmlReaderForIO(&EntrySource::Read, nullptr, &src, nullptr, nullptr, kXmlOptions));
  if (!r) return Over(error, "out of memory");
  const bool ok = Walk(r.get(), step);
  if (src.over) return Over(error, "a part of the package is too large");
  if (src.broken) return Bad(error, "the zip package is damaged");
  return ok || Bad(error, "a part of the package is not well-formed XML");
}

bool WalkMemory(const std::string& xml, ParseError* error, const std::function<bool(const Node&)>& step) {
  Reader r(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kXmlOptions));
  if (!r) return Over(error, "out of memory");
  return Walk(r.get(), step) || Bad(error, "a part of the package is not well-formed XML");
}

bool IsElement(const Node& n, const char* local) { return n.type == XML_READER_TYPE_ELEMENT && Same(n.name, local); }
bool IsEnd(const Node& n, const char* local) { return n.type == XML_READER_TYPE_END_ELEMENT && Same(n.name, local); }
bool IsText(const Node& n) {
  return n.type == XML_READER_TYPE_TEXT || n.type == XML_READER_TYPE_CDATA || n.type == XML_READER_TYPE_WHITESPACE ||
         n.type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

struct Relation {
  std::string type;
  std::string target;  // part key
};

// The relations of a part: id -> relation; external targets are left out.
bool ReadRelations(const std::string& xml, const std::string& folder, std::map<std::string, Relation>* out,
                   ParseError* error) {
  return WalkMemory(xml, error, [&](const Node& r) {
    if (IsElement(r, "Relationship") && Lower(Attr(r, "TargetMode")) != "external")
      (*out)[Attr(r, "Id")] = {Attr(r, "Type"), Resolve(folder, Attr(r, "Target"))};
    return true;
  });
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const Relation* OfType(const std::map<std::string, Relation>& rels, const char* typeTail) {
  for (const auto& kv : rels)
    if (EndsWith(kv.second.type, typeTail)) return &kv.second;
  return nullptr;
}

// "AB12" -> column 27 (0-based 27), row 11. False for anything else.
bool ParseRef(const std::string& ref, uint32_t* row, uint32_t* col) {
  size_t i = 0;
  uint64_t c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) c = c * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
  if (c == 0 || i == ref.size()) return false;
  uint64_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9' || r > kMaxRows) return false;
    r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
  }
  if (r == 0 || r > kMaxRows || c > kMaxCols) return false;
  *row = static_cast<uint32_t>(r - 1);
  *col = static_cast<uint32_t>(c - 1);
  return true;
}

bool ParseIndex(const std::string& s, uint64_t* out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The shared strings, end to end in one buffer.
class SharedStrings {
 public:
  size_t Count() const { return ends_.size(); }
  std::string At(size_t i) const {
    const uint64_t start = i ? ends_[i - 1] : 0;
    return bytes_.substr(start, ends_[i] - start);
  }
  // The text of the string under way grows; false past the limit of all their text.
  bool Append(const std::string& text, const Limits& limits) {
    if (bytes_.size() + text.size() > limits.maxStringBytes) return false;
    bytes_ += text;
    return true;
  }
  // The string under way ends; false past the limit of their count.
  bool End(const Limits& limits) {
    if (ends_.size() >= limits.maxStrings) return false;
    ends_.push_back(bytes_.size());
    return true;
  }

 private:
  std::string bytes_;
  std::vector<uint64_t> ends_;
};

// The text of a cell's <v> by its type.
bool CellText(const std::string& type, const std::string& value, const SharedStrings& strings, std::string* out) {
  if (type == "s") {
    uint64_t i = 0;
    if (!ParseIndex(value, &i) || i >= strings.Count()) return false;
    *out = strings.At(i);
  } else if (type == "b") {
    *out = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
  } else if (type.empty() || type == "n") {
    double d = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), d);
    *out = r.ec == std::errc() && r.ptr == value.data() + value.size() ? NumberText(d) : value;
  } else {
    *out = value;  // str, inlineStr, e, d
  }
  return true;
}

bool ReadSharedStrings(archive* a, const Limits& limits, SharedStrings* strings, ParseError* error) {
  bool inItem = false, inText = false;
  int phonetic = 0;
  return WalkEntry(a, limits.maxPartBytes, error, [&](const Node& r) {
    if (IsElement(r, "si")) {
      inItem = !xmlTextReaderIsEmptyElement(r);
      if (!inItem && !strings->End(limits)) return Over(error, "too many shared strings");
    } else if (IsEnd(r, "si")) {
      if (!strings->End(limits)) return Over(error, "too many shared strings");
      inItem = false;
    } else if (IsElement(r, "rPh")) {
      if (!xmlTextReaderIsEmptyElement(r)) ++phonetic;
    } else if (IsEnd(r, "rPh")) {
      --phonetic;
    } else if (IsElement(r, "t")) {
      inText = inItem && phonetic == 0 && !xmlTextReaderIsEmptyElement(r);
    } else if (IsEnd(r, "t")) {
      inText = false;
    } else if (inText && IsText(r)) {
      if (!strings->Append(Str(xmlTextReaderConstValue(r)), limits)) return Over(error, "the shared strings are too large");
    }
    return true;
  });
}

bool ReadSheet(archive* a, const Limits& limits, const SharedStrings& strings, const CellSink& sink,
               ParseError* error) {
  int64_t row = -1, col = -1;
  uint64_t cells = 0;
  bool inCell = false, inValue = false, inInline = false;
  int phonetic = 0;
  std::string type, value, ref;
  auto emit = [&]() {
    if (value.empty()) return true;
    std::string text;
    if (!CellText(type, value, strings, &text)) return Bad(error, "a cell refers to a missing shared string");
    return text.empty() || sink(static_cast<uint32_t>(row), static_cast<uint32_t>(col), text);
  };
  return WalkEntry(a, limits.maxPartBytes, error, [&](const Node& r) {
    if (IsElement(r, "row")) {
      uint64_t n = 0;
      const std::string attr = Attr(r, "r");
      if (!attr.empty()) {
        if (!ParseIndex(attr, &n) || n == 0 || n > kMaxRows) return Bad(error, "a row lies outside the sheet");
        row = static_cast<int64_t>(n) - 1;
      } else {
        ++row;
      }
      if (row >= kMaxRows) return Bad(error, "a row lies outside the sheet");
      col = -1;
    } else if (IsElement(r, "c")) {
      if (++cells > limits.maxCells) return Over(error, "the sheet is too large");
      Attrs(r, false, {{"r", &ref}, {"t", &type}});
      uint32_t rr = 0, cc = 0;
      if (!ref.empty()) {
        if (!ParseRef(ref, &rr, &cc)) return Bad(error, "a cell lies outside the sheet");
        row = rr;
        col = cc;
      } else {
        if (row < 0) row = 0;
        if (++col >= kMaxCols) return Bad(error, "a cell lies outside the sheet");
      }
      value.clear();
      inCell = !xmlTextReaderIsEmptyElement(r);
    } else if (IsEnd(r, "c")) {
      inCell = inValue = inInline = false;
      if (!emit()) return false;
    } else if (inCell && IsElement(r, "v")) {
      inValue = !xmlTextReaderIsEmptyElement(r);
    } else if (IsEnd(r, "v")) {
      inValue = false;
    } else if (inCell && IsElement(r, "is")) {
      inInline = !xmlTextReaderIsEmptyElement(r);
    } else if (IsEnd(r, "is")) {
      inInline = false;
    } else if (inInline && IsElement(r, "rPh")) {
      if (!xmlTextReaderIsEmptyElement(r)) ++phonetic;
    } else if (IsEnd(r, "rPh")) {
      --phonetic;
    } else if (inInline && IsElement(r, "t")) {
      inValue = phonetic == 0 && !xmlTextReaderIsEmptyElement(r);
    } else if (IsEnd(r, "t")) {
      inValue = false;
    } else if (inValue && IsText(r)) {
      value += Str(xmlTextReaderConstValue(r));
      if (value.size() > kMaxCellText) return Over(error, "a cell is too large");
    }
    return true;
  });
}

}  // namespace

bool ReadXlsx(const std::string& zip, const CellSink& sink, ParseError* error, const Limits& limits) {
  // Pass 1: the package's relations, every part's relations and the workbooks (all small,
  // and small together).
  std::map<std::string, std::string> small;
  uint64_t smallTotal = 0;
  bool ok = ForEachEntry(
      zip, limits, error,
      [](const std::string& key) { return EndsWith(key, ".rels") || EndsWith(key, ".xml"); },
      [&](const std::string& key, archive* a) {
        if (!EndsWith(key, ".rels") && key.find("workbook") == std::string::npos) return true;
        std::string data;
        char buf[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) {
          data.append(buf, static_cast<size_t>(n));
          smallTotal += static_cast<uint64_t>(n);
          if (data.size() > kMaxSmallPart) return Over(error, "a part of the package is too large");
          if (smallTotal > limits.maxSmallPartsBytes) return Over(error, "the relations of the package are too large");
        }
        if (n < 0) return Bad(error, "the zip package is damaged");
        small[key] = std::move(data);
        return true;
      });
  if (!ok) return false;

  std::string workbook = "xl/workbook.xml";
  if (small.count("_rels/.rels")) {
    std::map<std::string, Relation> rels;
    if (!ReadRelations(small["_rels/.rels"], "", &rels, error)) return false;
    if (const Relation* doc = OfType(rels, "/officeDocument")) workbook = doc->target;
  }
  if (!small.count(workbook)) return Bad(error, "the package holds no workbook");
  std::string firstSheetId;
  if (!WalkMemory(small[workbook], error, [&](const Node& r) {
        if (firstSheetId.empty() && IsElement(r, "sheet")) firstSheetId = NsAttr(r, "id");
        return true;
      }))
    return false;
  if (firstSheetId.empty()) return Bad(error, "the workbook lists no sheet");

  const std::string folder = FolderOf(workbook);
  const std::string relsKey = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
  std::map<std::string, Relation> rels;
  if (small.count(relsKey) && !ReadRelations(small[relsKey], folder, &rels, error)) return false;
  auto it = rels.find(firstSheetId);
  if (it == rels.end()) return Bad(error, "the first sheet is missing");
  const std::string sheetKey = it->second.target;
  const Relation* sst = OfType(rels, "/sharedStrings");
  small.clear();

  // Pass 2: the shared strings; pass 3: the sheet itself.
  SharedStrings strings;
  if (sst && !ForEachEntry(
                 zip, limits, error, [&](const std::string& key) { return key == sst->target; },
                 [&](const std::string&, archive* a) { return ReadSharedStrings(a, limits, &strings, error); }))
    return false;
  bool found = false;
  if (!ForEachEntry(
          zip, limits, error, [&](const std::string& key) { return !found && key == sheetKey; },
          [&](const std::string&, archive* a) {
            found = true;
            return ReadSheet(a, limits, strings, sink, error);
          }))
    return false;
  return found || Bad(error, "the first sheet is missing");
}

}  // namespace sheet
