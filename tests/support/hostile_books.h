#pragma once
// Address books made by the tests and benchmarks: large ones, hostile ones and files that
// are XML but no book.
#include <cstddef>
#include <string>

namespace testsupport::books {

// COUNT contacts in groups of PER_GROUP ("team" on the root), each record about 70 bytes;
// all on the root when PER_GROUP is 0.
inline std::string Contacts(int count, int perGroup = 5000) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book caption=\"[通讯录]\">\n";
  xml.reserve(static_cast<size_t>(count) * 80 + 4096);
  for (int n = 0; perGroup <= 0 && n < count; ++n) {
    const std::string id = std::to_string(n);
    xml += "<人员 备注=\"张" + id + "\">张" + id + "|" + std::to_string(13900000000LL + n) + "|||||||" + "|" + id +
           "</人员>\n";
  }
  for (int n = 0; perGroup > 0 && n < count;) {
    const int g = n / perGroup;
    xml += "<team 备注=\"[分组" + std::to_string(g) + "]\">\n";
    for (int c = 0; c < perGroup && n < count; ++c, ++n) {
      const std::string id = std::to_string(n);
      xml += "<人员 备注=\"张" + id + "\">张" + id + "|" + std::to_string(13900000000LL + n) + "|||||||" + "|" +
             std::to_string(g) + "," + std::to_string(c) + "</人员>\n";
    }
    xml += "</team>\n";
  }
  return xml + "</book>\n";
}

// A document element with COUNT attributes.
inline std::string Attributes(int count) {
  std::string xml = "<book";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"x\"";
  return xml + "/>";
}

// DEPTH groups inside each other below the root.
inline std::string Nested(int depth) {
  std::string xml = "<book a=\"x\">";
  for (int i = 0; i < depth; ++i) xml += "<team 备注=\"[g]\">";
  for (int i = 0; i < depth; ++i) xml += "</team>";
  return xml + "</book>";
}

// One contact whose record is BYTES long, filled up with copies of FILL.
inline std::string HugeText(size_t bytes, const std::string& fill = "x") {
  std::string record = "大|13800138000|||||||" "|0";
  while (record.size() + fill.size() <= bytes) record += fill;
  return "<book a=\"x\"><人员 备注=\"大\">" + record + "</人员></book>";
}

// As many copies of ITEM below the root as fill about BYTES.
inline std::string Filled(const std::string& item, size_t bytes) {
  std::string xml = "<book a=\"x\">";
  xml.reserve(bytes + 64);
  while (xml.size() + item.size() + 7 <= bytes) xml += item;
  return xml + "</book>";
}

// COUNT copies of UNIT.
inline std::string Repeat(const std::string& unit, size_t count) {
  std::string s;
  s.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) s += unit;
  return s;
}

// Records of about RECORD_BYTES filled with copies of UNIT, as many as fill about BYTES.
inline std::string Flood(const std::string& unit, size_t recordBytes, size_t bytes) {
  return Filled("<a>" + Repeat(unit, recordBytes / unit.size()) + "</a>", bytes);
}

// A UTF-8 book whose caption, group, contact name and fields hold U+20000 (𠀀) and
// U+1F600, which GBK cannot hold, beside Chinese that it can.
inline std::string NonGbk() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<book caption=\"[𠀀的通讯录]\">"
         "<team 备注=\"[𠀀组]\">"
         "<人员 备注=\"𠀀生\">𠀀生|13800138000|先生|𠀀@example.com|北京😀路|公司|010-1|||0,0</人员>"
         "</team>"
         "<人员 备注=\"王五\">王五|13900139000|||||||" "|1</人员>"
         "</book>\n";
}

// XML that holds no contact.
inline std::string Svg() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
         "<rect x=\"1\" y=\"1\" width=\"14\" height=\"14\" fill=\"#c00\"/></svg>\n";
}

}  // namespace testsupport::books
