/*
 * Reads the first worksheet of an .xlsx zip held in memory, in three passes over the archive. The
 * first pass keeps the relations parts and the workbook parts in a map. From these it follows the
 * package relations to the workbook, the workbook's first sheet element to its r:id, and the
 * workbook's relations to the sheet part and the shared-strings part. The second pass loads the
 * shared strings into one buffer. The third pass streams the sheet through a SAX Walker and turns
 * cell references, types and values into text for the sink. Limits are checked on entries, part
 * sizes, strings, cells and cell text throughout.
 */
#include "xlsx_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/parser.h>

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

// Applies to each part kept in pass 1, separately from limits.maxSmallPartsBytes, which caps their
// total.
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
  // Leading slashes are stripped, so "/xl/Workbook.xml" and "xl/workbook.xml" give the same key
  // "xl/workbook.xml".
  return Lower(name);
}

std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  // Keeps the trailing slash: "xl/workbook.xml" gives "xl/". A part at the root gives an empty
  // folder.
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// TARGET of a relation of a part in FOLDER, as a part key.
std::string Resolve(const std::string& folder, const std::string& target) {
  // An absolute target replaces the folder. Pieces "." and empty ones are dropped, and ".."
  // removes the previous piece but never goes above the root. For example, folder "xl/" with
  // target "worksheets/Sheet1.xml" gives "xl/worksheets/sheet1.xml", and with "../../x.xml" it
  // gives "x.xml".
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
  // Only the zip format is enabled, read from the in-memory copy, which must outlive the archive
  // handle.
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_memory(a.get(), zip.data(), zip.size()) != ARCHIVE_OK)
    return Bad(error, "not a zip package");
  uint32_t entries = 0;
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) return true;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Bad(error, "the zip package is damaged");
    // Every header counts, including skipped folders and entries that are not wanted, so a package
    // made of many tiny entries still reaches maxEntries.
    if (++entries > limits.maxEntries) return Over(error, "the zip package holds too many entries");
    const char* name = archive_entry_pathname(e);
    if (!name || archive_entry_filetype(e) != AE_IFREG) continue;
    const std::string key = PartKey(name);
    // Entries that are not wanted are passed over without the consumer reading their data. A
    // consumer's false ends the scan with whatever error it set.
    if (want(key) && !consume(key, a.get())) return false;
  }
}

bool Same(const xmlChar* a, const char* b) { return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0; }

// One event of a document: an element starts or ends, or a piece of text comes. An empty
// element gives its start and its end.
struct Node {
  enum Kind { Start, End, Text } kind;
  const xmlChar* name = nullptr;          // the local name (Start, End)
  int attributeCount = 0;                 // Start
  // Five pointers per attribute, as the libxml2 SAX2 start callback gives them. The value is not
  // NUL-terminated, so its length comes from the end pointer minus the start pointer.
  const xmlChar** attributes = nullptr;   // Start: local name, prefix, URI, value, value end
  const char* text = nullptr;             // Text
  size_t length = 0;
};

// Attributes by local name, in no namespace (NAMESPACED false) or in any other (r:id), each
// into its string (left empty when missing).
void Attrs(const Node& n, bool namespaced, std::initializer_list<std::pair<const char*, std::string*>> wanted) {
  // Cleared first, so a missing attribute reads as empty and not as the value from an earlier
  // element.
  for (const auto& w : wanted) w.second->clear();
  for (int i = 0; i < n.attributeCount; ++i) {
    const xmlChar** a = n.attributes + 5 * i;
    // The URI pointer decides the match: a plain attribute has none, a prefixed one such as r:id
    // has one. If a name appears twice, the later value wins.
    if ((a[2] != nullptr) != namespaced) continue;
    for (const auto& w : wanted)
      if (Same(a[0], w.first)) w.second->assign(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
  }
}

std::string Attr(const Node& n, const char* name) {
  std::string out;
  Attrs(n, false, {{name, &out}});
  return out;
}

std::string NsAttr(const Node& n, const char* local) {
  std::string out;
  Attrs(n, true, {{local, &out}});
  return out;
}

using Step = std::function<bool(const Node&)>;

// A SAX walk: no tree is built, so a part of millions of cells costs one pass. Entities are
// taken in place (the predefined ones and character references); a document's own entity
// declarations are not kept, so nothing expands.
class Walker {
 public:
  // The Walker keeps only a reference to STEP, so the step must outlive it. WalkEntry and
  // WalkMemory ensure this by building the Walker inside the call.
  explicit Walker(const Step& step) : step_(step) {}
  ~Walker() {
    if (ctxt_) xmlFreeParserCtxt(ctxt_);
  }
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Feeds the next bytes of the document (LAST: its end). False once the document is not
  // well formed or the step stopped the walk.
  bool Feed(const char* data, size_t size, bool last) {
    if (failed_) return false;
    if (!ctxt_) {
      // The first bytes tell the encoding.
      const size_t head = std::min<size_t>(size, 4);
      // The parser context is created from at most the first four bytes, from which libxml2 tells
      // the encoding. The Walker is passed as user data, so the static callbacks can find it.
      ctxt_ = xmlCreatePushParserCtxt(Handler(), this, data, static_cast<int>(head), nullptr);
      if (!ctxt_) return failed_ = true, false;
      xmlCtxtUseOptions(ctxt_, kXmlOptions | XML_PARSE_NOENT);
      data += head;
      size -= head;
    }
    do {
      // xmlParseChunk takes an int length, so input is fed in pieces of at most 64 KiB. Only the
      // final piece of the last Feed is flagged as the end. A final Feed of zero bytes still runs
      // once, which is how WalkEntry ends the document.
      const int piece = static_cast<int>(std::min<size_t>(size, 1 << 16));
      const bool end = last && static_cast<size_t>(piece) == size;
      const int rc = xmlParseChunk(ctxt_, data, piece, end ? 1 : 0);
      // Both a step that stopped and a parse that is no longer well formed mark the Walker failed,
      // and later Feeds return false at once.
      if (stopped_ || rc != 0 || !ctxt_->wellFormed) return failed_ = true, false;
      data += piece;
      size -= static_cast<size_t>(piece);
    } while (size > 0);
    return true;
  }
  bool Stopped() const { return stopped_; }

 private:
  static xmlSAXHandler* Handler() {
    // Built once and shared by every Walker. Whitespace and CDATA go to OnText as well, so values
    // inside them reach the step like any other text.
    static xmlSAXHandler h = [] {
      xmlSAXHandler s{};
      s.initialized = XML_SAX2_MAGIC;
      s.startElementNs = &OnStart;
      s.endElementNs = &OnEnd;
      s.characters = &OnText;
      s.ignorableWhitespace = &OnText;
      s.cdataBlock = &OnText;
      s.serror = [](void*, xmlErrorPtr) {};  // a damaged part is told by its result
      return s;
    }();
    return &h;
  }
  void Take(const Node& n) {
    // After a step returns false, later events are ignored. Stopped then tells callers that the
    // step set its own error, which should not be replaced by a not-well-formed error.
    if (stopped_ || step_(n)) return;
    stopped_ = true;
    xmlStopParser(ctxt_);
  }
  static void OnStart(void* self, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes) {
    Node n{Node::Start};
    n.name = local;
    n.attributeCount = attributeCount;
    n.attributes = attributes;
    static_cast<Walker*>(self)->Take(n);
  }
  static void OnEnd(void* self, const xmlChar* local, const xmlChar*, const xmlChar*) {
    Node n{Node::End};
    n.name = local;
    static_cast<Walker*>(self)->Take(n);
  }
  static void OnText(void* self, const xmlChar* text, int length) {
    Node n{Node::Text};
    n.text = reinterpret_cast<const char*>(text);
    n.length = static_cast<size_t>(length);
    static_cast<Walker*>(self)->Take(n);
  }

  const Step& step_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  bool stopped_ = false;
  bool failed_ = false;
};

// Walks the data of the current zip entry, at most CAP bytes of it.
bool WalkEntry(archive* a, uint64_t cap, ParseError* error, const Step& step) {
  Walker walker(step);
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  uint64_t total = 0;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buf.get(), 1 << 16);
    if (n < 0) return Bad(error, "the zip package is damaged");
    total += static_cast<uint64_t>(n);
    if (total > cap) return Over(error, "a part of the package is too large");
    // The end of the entry (n == 0) is fed as an empty last chunk so the parser can check that the
    // document is complete. The cap is checked on decompressed bytes, before they are parsed.
    if (!walker.Feed(buf.get(), static_cast<size_t>(n), n == 0))
      return walker.Stopped() ? false : Bad(error, "a part of the package is not well-formed XML");
    if (n == 0) return true;
  }
}

bool WalkMemory(const std::string& xml, ParseError* error, const Step& step) {
  Walker walker(step);
  if (walker.Feed(xml.data(), xml.size(), true)) return true;
  return walker.Stopped() ? false : Bad(error, "a part of the package is not well-formed XML");
}

bool IsElement(const Node& n, const char* local) { return n.kind == Node::Start && Same(n.name, local); }
bool IsEnd(const Node& n, const char* local) { return n.kind == Node::End && Same(n.name, local); }
bool IsText(const Node& n) { return n.kind == Node::Text; }

struct Relation {
  std::string type;
  std::string target;  // part key
};

// The relations of a part: id -> relation; external targets are left out.
bool ReadRelations(const std::string& xml, const std::string& folder, std::map<std::string, Relation>* out,
                   ParseError* error) {
  return WalkMemory(xml, error, [&](const Node& r) {
    // External targets are skipped. If two relations share an Id, the later one replaces the
    // earlier one in the map.
    if (IsElement(r, "Relationship") && Lower(Attr(r, "TargetMode")) != "external")
      (*out)[Attr(r, "Id")] = {Attr(r, "Type"), Resolve(folder, Attr(r, "Target"))};
    return true;
  });
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns the first match in Id order, because the map sorts by Id. The match is on the end of the
// type URI.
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
    // The check runs before each multiply, so r stays far below overflow even for a long run of
    // digits.
    if (ref[i] < '0' || ref[i] > '9' || r > kMaxRows) return false;
    r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
  }
  // Row 0, no letters, no digits, or anything after the digits all fail, so "A0", "12" and "A1B"
  // are each rejected.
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
    // ends_ holds cumulative end offsets. For "ab", "" and "cde", bytes_ is "abcde" and ends_ is
    // [2, 2, 5], so At(2) is bytes_.substr(2, 3), which is "cde".
    const uint64_t start = i ? ends_[i - 1] : 0;
    return bytes_.substr(start, ends_[i] - start);
  }
  // The text of the string under way grows; false past the limit of all their text.
  bool Append(const char* text, size_t length, const Limits& limits) {
    // Checked before appending, so bytes_ never grows past maxStringBytes.
    if (bytes_.size() + length > limits.maxStringBytes) return false;
    bytes_.append(text, length);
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
    // The index must be whole decimal digits and below Count. A cell pointing past the loaded
    // strings, or into a shared-strings part that was never found, fails the parse.
    if (!ParseIndex(value, &i) || i >= strings.Count()) return false;
    *out = strings.At(i);
  } else if (type == "b") {
    *out = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
  } else if (type.empty() || type == "n") {
    double d = 0;
    // Only a value parsed in full is reformatted, so "1.5E2" prints as "150". Text that is not a
    // number, such as "1,5", is passed through as written.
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
      inItem = true;
    } else if (IsEnd(r, "si")) {
      if (!strings->End(limits)) return Over(error, "too many shared strings");
      inItem = false;
    } else if (IsElement(r, "rPh")) {
      ++phonetic;
    } else if (IsEnd(r, "rPh")) {
      if (phonetic > 0) --phonetic;
    } else if (IsElement(r, "t")) {
      // Text counts only inside a <t> within an <si>, and not inside <rPh>, so phonetic runs are
      // left out. The <t> runs of a rich-text item join into one string, which <si> closes with
      // End.
      inText = inItem && phonetic == 0;
    } else if (IsEnd(r, "t")) {
      inText = false;
    } else if (inText && IsText(r)) {
      if (!strings->Append(r.text, r.length, limits)) return Over(error, "the shared strings are too large");
    }
    return true;
  });
}

bool ReadSheet(archive* a, const Limits& limits, const SharedStrings& strings, const CellSink& sink,
               ParseError* error) {
  // row and col start at -1 so that a row or cell without an r attribute becomes row 0 or column 0
  // when it is incremented.
  int64_t row = -1, col = -1;
  uint64_t cells = 0;
  bool inCell = false, inValue = false, inInline = false;
  int phonetic = 0;
  std::string type, value, ref, text;
  auto emit = [&]() {
    // A cell with no value, or whose text comes out empty, is counted but never given to the sink.
    if (value.empty()) return true;
    if (!CellText(type, value, strings, &text)) return Bad(error, "a cell refers to a missing shared string");
    return text.empty() || sink(static_cast<uint32_t>(row), static_cast<uint32_t>(col), text);
  };
  return WalkEntry(a, limits.maxPartBytes, error, [&](const Node& r) {
    if (r.kind == Node::Text) {
      if (!inValue) return true;
      value.append(r.text, r.length);
      return value.size() <= kMaxCellText || Over(error, "a cell is too large");
    }
    if (IsElement(r, "row")) {
      uint64_t n = 0;
      const std::string attr = Attr(r, "r");
      if (!attr.empty()) {
        if (!ParseIndex(attr, &n) || n == 0 || n > kMaxRows) return Bad(error, "a row lies outside the sheet");
        row = static_cast<int64_t>(n) - 1;
      } else {
        // A <row> without r takes the row after the previous one, and col resets below, so a cell
        // without r starts again at column 0.
        ++row;
      }
      if (row >= kMaxRows) return Bad(error, "a row lies outside the sheet");
      col = -1;
    } else if (IsElement(r, "c")) {
      // Every <c> counts toward maxCells, including empty ones, so a part full of empty cells is
      // still bounded.
      if (++cells > limits.maxCells) return Over(error, "the sheet is too large");
      Attrs(r, false, {{"r", &ref}, {"t", &type}});
      uint32_t rr = 0, cc = 0;
      if (!ref.empty()) {
        if (!ParseRef(ref, &rr, &cc)) return Bad(error, "a cell lies outside the sheet");
        row = rr;
        col = cc;
      } else {
        if (row < 0) row = 0;
        // A cell without r takes the column after the previous cell. If no row came before it, it
        // lands on row 0.
        if (++col >= kMaxCols) return Bad(error, "a cell lies outside the sheet");
      }
      value.clear();
      inCell = true;
    } else if (IsEnd(r, "c")) {
      inCell = inValue = inInline = false;
      if (!emit()) return false;
    } else if (inCell && IsElement(r, "v")) {
      inValue = true;
    } else if (IsEnd(r, "v")) {
      inValue = false;
    } else if (inCell && IsElement(r, "is")) {
      inInline = true;
    } else if (IsEnd(r, "is")) {
      inInline = false;
    } else if (inInline && IsElement(r, "rPh")) {
      ++phonetic;
    } else if (IsEnd(r, "rPh")) {
      if (phonetic > 0) --phonetic;
    } else if (inInline && IsElement(r, "t")) {
      // Inline string text is collected into value like a <v>, except inside phonetic runs. It is
      // then passed through as written, because inlineStr falls into the last branch of CellText.
      inValue = phonetic == 0;
    } else if (IsEnd(r, "t")) {
      inValue = false;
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
        // The filter accepts every .xml entry, but only relations parts and parts whose key
        // contains "workbook" are read. Other .xml parts return true without their data being
        // read.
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

  // Used when the package has no relations part or no officeDocument relation.
  std::string workbook = "xl/workbook.xml";
  if (small.count("_rels/.rels")) {
    std::map<std::string, Relation> rels;
    if (!ReadRelations(small["_rels/.rels"], "", &rels, error)) return false;
    if (const Relation* doc = OfType(rels, "/officeDocument")) workbook = doc->target;
  }
  if (!small.count(workbook)) return Bad(error, "the package holds no workbook");
  std::string firstSheetId;
  if (!WalkMemory(small[workbook], error, [&](const Node& r) {
        // Only the first <sheet> is used. Its namespaced id is the key into the workbook's
        // relations.
        if (firstSheetId.empty() && IsElement(r, "sheet")) firstSheetId = NsAttr(r, "id");
        return true;
      }))
    return false;
  if (firstSheetId.empty()) return Bad(error, "the workbook lists no sheet");

  const std::string folder = FolderOf(workbook);
  // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
  const std::string relsKey = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
  std::map<std::string, Relation> rels;
  if (small.count(relsKey) && !ReadRelations(small[relsKey], folder, &rels, error)) return false;
  auto it = rels.find(firstSheetId);
  if (it == rels.end()) return Bad(error, "the first sheet is missing");
  const std::string sheetKey = it->second.target;
  const Relation* sst = OfType(rels, "/sharedStrings");
  // The small parts are freed before the shared strings and the sheet are read. sst points into
  // rels, which is still alive.
  small.clear();

  // Pass 2: the shared strings; pass 3: the sheet itself.
  SharedStrings strings;
  // The shared strings are read in their own pass before the sheet, because a cell of type s
  // refers to them by index as the sheet streams by.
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
