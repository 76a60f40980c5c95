// Address books of 10,000 and 100,000 contacts, in groups of 5000 or all on the root:
// loading, building the tree, listing the root, filling the page's widgets, the whole road
// from the file to the filled page, and one change saved whole; then the hostile books, each
// loaded or refused.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "address_book.h"
#include "address_book_view.h"
#include "gbk.h"
#include "hostile_books.h"
#include "safe_file.h"

namespace {

namespace books = testsupport::books;

// One book file per size and group size (0: all on the root), made once.
const std::string& BookFile(int contacts, int perGroup) {
  static QTemporaryDir dir;
  static std::map<std::pair<int, int>, std::string> files;
  std::string& path = files[{contacts, perGroup}];
  if (path.empty()) {
    path = dir.filePath(QStringLiteral("Contacts%1-%2.xml").arg(contacts).arg(perGroup)).toStdString();
    safefile::WriteFile(path, books::Contacts(contacts, perGroup));
  }
  return path;
}
const std::string& BookFile(const benchmark::State& state) {
  return BookFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

addressbook::Book Loaded(const std::string& file) {
  addressbook::Book b;
  std::string error;
  if (!b.Load(file, &error)) std::abort();
  return b;
}

// Both sizes in groups, and 100,000 on the root.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({10000, 5000})->Args({100000, 5000})->Args({100000, 0});
}

void BM_Load(benchmark::State& state) {
  const std::string& file = BookFile(state);
  for (auto _ : state) {
    addressbook::Book b;
    std::string error;
    benchmark::DoNotOptimize(b.Load(file, &error));
  }
}
BENCHMARK(BM_Load)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state) {
  const addressbook::Book b = Loaded(BookFile(state));
  for (auto _ : state) benchmark::DoNotOptimize(b.Tree());
}
BENCHMARK(BM_Tree)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_ListRoot(benchmark::State& state) {
  const addressbook::Book b = Loaded(BookFile(state));
  for (auto _ : state) benchmark::DoNotOptimize(b.List({}));
}
BENCHMARK(BM_ListRoot)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_AddContactSavedWhole(benchmark::State& state) {
  addressbook::Book b = Loaded(BookFile(10000, 5000));
  std::string name;
  gbk::FromUtf8("新人", &name);
  const std::vector<addressbook::Value> values = {addressbook::Typed(name), addressbook::Typed("1")};
  addressbook::Path added;
  std::string error;
  for (auto _ : state) b.AddContact({0}, values, "0,5000", &added, &error);
}
BENCHMARK(BM_AddContactSavedWhole)->Unit(benchmark::kMillisecond);

// The widgets: the tree of every group and contact, and the root's rows.
struct AppFirst {
  AppFirst() {
    static int argc = 1;
    static char name[] = "address_book_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }
};

const bookview::Column kColumns[addressbook::kFieldCount] = {
    {"a", 1}, {"b", 80}, {"c", 80}, {"d", 80}, {"e", 80}, {"f", 80}, {"g", 80}, {"h", 80}, {"i", 80}, {"j", 80}};

struct Widgets : AppFirst {
  addressbook::Node root;
  std::vector<addressbook::Row> rows;
  QTreeWidget tree, list;
  explicit Widgets(const std::string& file) {
    const addressbook::Book b = Loaded(file);
    root = b.Tree();
    rows = b.List({});
    bookview::SetUpList(&list, kColumns, false);
  }
};

void BM_FillTree(benchmark::State& state) {
  Widgets w(BookFile(state));
  for (auto _ : state) bookview::FillTree(&w.tree, w.root, true);
}
BENCHMARK(BM_FillTree)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_FillRows(benchmark::State& state) {
  Widgets w(BookFile(state));
  for (auto _ : state) bookview::FillRows(&w.list, w.rows);
}
BENCHMARK(BM_FillRows)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// What the page does from the file to a filled tree and the root's rows listed.
void BM_FileToFilledPage(benchmark::State& state) {
  AppFirst app;
  const std::string& file = BookFile(state);
  QTreeWidget tree, list;
  bookview::SetUpList(&list, kColumns, false);
  for (auto _ : state) {
    addressbook::Book b;
    std::string error;
    b.Load(file, &error);
    bookview::FillTree(&tree, b.Tree(), true);
    b.Load(file, &error);  // listing reads the file again
    bookview::FillRows(&list, b.List({}));
  }
}
BENCHMARK(BM_FileToFilledPage)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hostile books: each is loaded (and its root listed) or refused.
struct Hostile {
  const char* name;
  std::string bytes;
};

// Records of half a text's limit filled with UNIT, making a book of the whole file limit.
std::string Flood(const xmldoc::Limits& l, const std::string& unit) {
  return books::Flood(unit, static_cast<size_t>(l.textSize) / 2, static_cast<size_t>(l.fileSize));
}

const std::vector<Hostile>& HostileBooks() {
  static const std::vector<Hostile> all = [] {
    const xmldoc::Limits& l = xmldoc::kLimits;
    return std::vector<Hostile>{
        {"200000 attributes", books::Attributes(200000)},
        {"64 attributes", books::Attributes(l.attributesPerElement)},
        {"nesting 100000", books::Nested(100000)},
        {"nesting 250", books::Nested(250)},
        {"text of 1 MiB", books::HugeText(static_cast<size_t>(l.textSize) - 64)},
        {"elements to the cap", books::Filled("<a/>", static_cast<size_t>(l.nodes) * 4)},
        {"32 MiB of elements", books::Filled("<a/>", static_cast<size_t>(l.fileSize))},
        {"contacts to the cap", books::Contacts(static_cast<int>(l.nodes) - 100)},
        {"record of 1 MiB of &", books::HugeText(static_cast<size_t>(l.textSize) - 64, "&")},
        {"32 MiB of &", "<r a=\"x\">" + std::string(static_cast<size_t>(l.fileSize) - 64, '&') + "</r>"},
        {"32 MiB of & in records", Flood(l, "&")},
        {"32 MiB of control characters in records", Flood(l, "\x01")},
        {"32 MiB of ]]> in records", Flood(l, "]]>")},
        {"comment of 1 MiB of --",
         "<r a=\"x\"><!--" + books::Repeat("-- ", static_cast<size_t>(l.textSize) / 3) + "--></r>"},
        {"record of 3 MiB of references", books::HugeText(static_cast<size_t>(l.textSize) * 3, "&amp;&#x4E2D;&lt;")},
    };
  }();
  return all;
}

void BM_HostileBook(benchmark::State& state) {
  const Hostile& h = HostileBooks()[static_cast<size_t>(state.range(0))];
  state.SetLabel(h.name);
  for (auto _ : state) {
    addressbook::Book b;
    std::string error;
    if (b.LoadBytes(h.bytes, &error)) {
      benchmark::DoNotOptimize(b.Tree());
      benchmark::DoNotOptimize(b.List({}));
    }
  }
}
BENCHMARK(BM_HostileBook)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
