// An address book of 20 groups of 500 contacts: loading it, building the tree, listing the
// root, and one change saved whole.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "address_book.h"
#include "address_book_view.h"
#include "gbk.h"
#include "safe_file.h"

namespace {

std::string BookFile(const QTemporaryDir& dir) {
  const std::string path = dir.filePath(QStringLiteral("Contacts.xml")).toStdString();
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book caption=\"[通讯录]\">\n";
  for (int g = 0; g < 20; ++g) {
    xml += "<team 备注=\"[分组" + std::to_string(g) + "]\">\n";
    for (int c = 0; c < 500; ++c) {
      const std::string name = "联系人" + std::to_string(g * 500 + c);
      xml += "<人员 备注=\"" + name + "\">" + name + "|" + std::to_string(13900000000LL + g * 500 + c) +
             "|先生|a@example.com|北京市|示例公司|010-1|010-2|100080|" + std::to_string(g) + "," +
             std::to_string(c) + "</人员>\n";
    }
    xml += "</team>\n";
  }
  xml += "</book>\n";
  safefile::WriteFile(path, xml);
  return path;
}

void BM_LoadTreeAndListRoot(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = BookFile(dir);
  for (auto _ : state) {
    addressbook::Book b;
    std::string error;
    b.Load(path, &error);
    benchmark::DoNotOptimize(b.Tree());
    benchmark::DoNotOptimize(b.List({}));
  }
}
BENCHMARK(BM_LoadTreeAndListRoot)->Unit(benchmark::kMillisecond);

void BM_AddContactSavedWhole(benchmark::State& state) {
  QTemporaryDir dir;
  addressbook::Book b;
  std::string error;
  b.Load(BookFile(dir), &error);
  std::string name;
  gbk::FromUtf8("新人", &name);
  addressbook::Path added;
  for (auto _ : state) b.AddContact({0}, name, name + "|1||||||||0,500", &added, &error);
}
BENCHMARK(BM_AddContactSavedWhole)->Unit(benchmark::kMillisecond);

// The widgets: the tree of 10021 nodes, and the root's 10000 rows.
struct AppFirst {
  AppFirst() {
    static int argc = 1;
    static char name[] = "address_book_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }
};

struct Widgets : AppFirst {
  QTemporaryDir dir;
  addressbook::Node root;
  std::vector<addressbook::Row> rows;
  QTreeWidget tree, list;
  Widgets() {
    addressbook::Book b;
    std::string error;
    b.Load(BookFile(dir), &error);
    root = b.Tree();
    rows = b.List({});
    const bookview::Column columns[addressbook::kFieldCount] = {{"a", 1},  {"b", 80}, {"c", 80}, {"d", 80},
                                                                {"e", 80}, {"f", 80}, {"g", 80}, {"h", 80},
                                                                {"i", 80}, {"j", 80}};
    bookview::SetUpList(&list, columns, false);
  }
};

void BM_FillTree(benchmark::State& state) {
  Widgets w;
  for (auto _ : state) bookview::FillTree(&w.tree, w.root, true);
}
BENCHMARK(BM_FillTree)->Unit(benchmark::kMillisecond);

void BM_FillRows(benchmark::State& state) {
  Widgets w;
  for (auto _ : state) bookview::FillRows(&w.list, w.rows);
}
BENCHMARK(BM_FillRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
