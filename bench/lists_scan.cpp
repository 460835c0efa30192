// The scan of the download folder on large generated trees, the filling of the list with its
// rows, and `find` over the same trees for comparison.
//
//   tree A: 2,000 authors x 3 works x 100 episode files      (600,000 files)
//   tree B: 4,000 authors x 3 works x 100 episode files      (1,200,000 files: A doubled)
//   tree C: 1,000 title folders of one N-code x 500 files    (500,000 files, all examined;
//           every name carries the N-code, so every name takes the Shift_JIS round trip)
//   tree D: as C, but only every tenth name carries the N-code (500,000 files, all
//           examined; nine names in ten are answered by the cheap test alone)
//
// The trees go to /dev/shm when it exists (else /tmp). A and B are made before their first
// benchmark and deleted before C and D are made, so that the file system never holds more
// than about two million files (a tmpfs counts its files against a limit of its own). Every
// timing is taken with a warm cache: `find` walks each tree once before anything is timed.
// A summary with the ratios follows Google Benchmark's table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lists/folder_scan.h"
#include "lists/list_rows.h"
#include "ui/color_list_box.h"

namespace {

struct Tree {
  std::string root;
  int64_t files = 0;
  size_t expectRows = 0;
};

std::string g_base;
Tree g_a, g_b, g_c, g_d;
// Fastest single run of each benchmark, in seconds: the machine may be busy with other
// work, and the fastest run is the one least disturbed by it.
std::map<std::string, double> g_seconds;

void RemoveTree(const std::string& p) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
}

// A tree that cannot be made is no benchmark; what was made goes again.
[[noreturn]] void Fail(const std::string& p) {
  std::perror(p.c_str());
  RemoveTree(g_base);
  std::exit(1);
}

void MakeDir(const std::string& p) {
  if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) Fail(p);
}

void Touch(const std::string& p) {
  int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) Fail(p);
  ::close(fd);
}

std::string Ncode(int work) {
  char b[16];
  std::snprintf(b, sizeof b, "N%04d%c%c", work % 10000, 'A' + (work / 10000) % 26, 'A' + (work / 260000) % 26);
  return b;
}

// Authors x works x files, every work its own N-code; a third of the works name their
// files with a Japanese subtitle in front, so the Shift_JIS round trip has work to do.
Tree MakeWorks(const std::string& root, int authors, int works, int files) {
  Tree t{root, 0, 0};
  MakeDir(root);
  int work = 0;
  char name[128];
  for (int a = 0; a < authors; ++a) {
    std::snprintf(name, sizeof name, "%s/作者%05d", root.c_str(), a);
    std::string author = name;
    MakeDir(author);
    for (int w = 0; w < works; ++w, ++work) {
      std::snprintf(name, sizeof name, "%s/作品タイトル%d", author.c_str(), w);
      std::string title = name;
      MakeDir(title);
      std::string code = Ncode(work);
      for (int f = 1; f <= files; ++f) {
        if (work % 3 == 0)
          std::snprintf(name, sizeof name, "%s/第%d話 はじまり %s-%05d.txt", title.c_str(), f, code.c_str(), f);
        else
          std::snprintf(name, sizeof name, "%s/%s-%05d.txt", title.c_str(), code.c_str(), f);
        Touch(name);
        ++t.files;
      }
      ++t.expectRows;
    }
  }
  return t;
}

// Folders that all hold the same work: only the first gives a row, every other one is read
// to its end and every name in it is examined. Every `every`-th file name carries the
// N-code; the others are the subtitle alone.
Tree MakeSameNcode(const std::string& root, int folders, int files, int every) {
  Tree t{root, 0, 1};
  MakeDir(root);
  char name[160];
  for (int a = 0; a < folders / 100; ++a) {
    std::snprintf(name, sizeof name, "%s/作者%03d", root.c_str(), a);
    std::string author = name;
    MakeDir(author);
    for (int w = 0; w < 100; ++w) {
      std::snprintf(name, sizeof name, "%s/写し%03d", author.c_str(), w);
      std::string title = name;
      MakeDir(title);
      for (int f = 1; f <= files; ++f) {
        if (f % every == 0)
          std::snprintf(name, sizeof name, "%s/第%d話 はじまりの章 N0001AA-%05d.txt", title.c_str(), f, f);
        else
          std::snprintf(name, sizeof name, "%s/第%d話 はじまりの章.txt", title.c_str(), f);
        Touch(name);
        ++t.files;
      }
    }
  }
  return t;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void RunFind(const Tree& t) {
  std::string cmd = "find '" + t.root + "' -type f > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "find failed\n");
}

// Makes the trees of the benchmark about to run (A and B, or C and D), deleting the other
// pair first; the benchmarks of a pair are registered one after the other.
void Ready(const Tree* t) {
  static int made = 0;
  const int pair = (t == &g_a || t == &g_b) ? 1 : 2;
  if (pair == made) return;
  if (made == 1) {
    RemoveTree(g_a.root);
    RemoveTree(g_b.root);
  }
  made = pair;
  auto g0 = std::chrono::steady_clock::now();
  if (pair == 1) {
    g_a = MakeWorks(g_base + "/A", 2000, 3, 100);
    g_b = MakeWorks(g_base + "/B", 4000, 3, 100);
  } else {
    g_c = MakeSameNcode(g_base + "/C", 1000, 500, 1);
    g_d = MakeSameNcode(g_base + "/D", 1000, 500, 10);
  }
  const Tree& x = pair == 1 ? g_a : g_c;
  const Tree& y = pair == 1 ? g_b : g_d;
  std::printf("generated %lld files in %.1f s\n", static_cast<long long>(x.files + y.files),
              Seconds(std::chrono::steady_clock::now() - g0));
  RunFind(x);  // warm the cache
  RunFind(y);
}

void Record(const std::string& name, double seconds) {
  auto it = g_seconds.find(name);
  if (it == g_seconds.end() || seconds < it->second) g_seconds[name] = seconds;
}

// The scan as the main window runs it, without the list: the walk from depth 0 of the item
// made from the download folder's path.
void BM_Scan(benchmark::State& state, const Tree* t, const char* name) {
  Ready(t);
  size_t rows = 0;
  int64_t examined = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> met;
    yomi::FolderScan scan(met);
    scan.FolderItem(yomi::MakeFolderItem(t->root), 0);
    Record(name, Seconds(std::chrono::steady_clock::now() - t0));
    rows = scan.rows.size();
    examined = scan.filesExamined;
    benchmark::DoNotOptimize(rows);
  }
  if (rows != t->expectRows) state.SkipWithError("wrong number of rows");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["files_examined"] = static_cast<double>(examined);
  state.counters["files_in_tree"] = static_cast<double>(t->files);
}

void BM_Find(benchmark::State& state, const Tree* t, const char* name) {
  Ready(t);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    RunFind(*t);
    Record(name, Seconds(std::chrono::steady_clock::now() - t0));
  }
}

// Filling the (hidden) list with the rows of a scan, as the scan does after its walk.
void BM_Fill(benchmark::State& state, const Tree* t, const char* name) {
  Ready(t);
  std::vector<std::string> met;
  yomi::FolderScan scan(met);
  scan.FolderItem(yomi::MakeFolderItem(t->root), 0);
  yomi::ColorListBox list;
  list.SetColumnCount(4);
  list.SetMultipleSelection(true);
  list.resize(600, 400);
  list.show();
  for (auto _ : state) {
    list.RemoveAllRows();
    list.hide();
    auto t0 = std::chrono::steady_clock::now();
    yomi::AddListRows(list, scan.rows);
    list.show();
    QApplication::processEvents();
    Record(name, Seconds(std::chrono::steady_clock::now() - t0));
  }
  state.counters["rows"] = static_cast<double>(list.RowCount());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  const char* shm = "/dev/shm";
  struct stat st;
  std::string parent = (::stat(shm, &st) == 0 && S_ISDIR(st.st_mode)) ? shm : "/tmp";
  std::string tmpl = parent + "/yomi-bench-lists-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  g_base = tmpl;
  std::printf("trees in %s\n", g_base.c_str());

  using benchmark::kMillisecond;
  // A and B take turns, so that a busy spell of the machine does not fall on one of them.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("scan/A_600k_files", BM_Scan, &g_a, "scanA")->Unit(kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("scan/B_1200k_files", BM_Scan, &g_b, "scanB")->Unit(kMillisecond)->Iterations(5);
  }
  benchmark::RegisterBenchmark("find/A_600k_files", BM_Find, &g_a, "findA")->Unit(kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("find/B_1200k_files", BM_Find, &g_b, "findB")->Unit(kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("fill/A_6000_rows", BM_Fill, &g_a, "fillA")->Unit(kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("fill/B_12000_rows", BM_Fill, &g_b, "fillB")->Unit(kMillisecond)->Iterations(5);
  // Each scan of a tree whose every name is examined beside `find` on the same tree, in turns.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("scan/C_same_ncode_500k_files", BM_Scan, &g_c, "scanC")->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("find/C_same_ncode_500k_files", BM_Find, &g_c, "findC")->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("scan/D_mixed_names_500k_files", BM_Scan, &g_d, "scanD")->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("find/D_mixed_names_500k_files", BM_Find, &g_d, "findD")->Unit(kMillisecond)->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();

  auto s = [](const char* k) { return g_seconds.count(k) ? g_seconds[k] : 0.0; };
  std::printf("\nsummary (fastest run, warm cache)\n");
  std::printf("  scan A  %8.1f ms   find A %8.1f ms   scan/find %.3f   (limit 2000 ms)\n", s("scanA") * 1e3,
              s("findA") * 1e3, s("findA") > 0 ? s("scanA") / s("findA") : 0.0);
  std::printf("  scan B  %8.1f ms   find B %8.1f ms   scan/find %.3f   B/A %.2f (limit 2.00)\n", s("scanB") * 1e3,
              s("findB") * 1e3, s("findB") > 0 ? s("scanB") / s("findB") : 0.0,
              s("scanA") > 0 ? s("scanB") / s("scanA") : 0.0);
  for (const char* t : {"C", "D"}) {
    const std::string scan = std::string("scan") + t, find = std::string("find") + t;
    std::printf("  scan %s  %8.1f ms   find %s %8.1f ms   scan/find %.3f   (limit 1.5)\n", t, s(scan.c_str()) * 1e3,
                t, s(find.c_str()) * 1e3, s(find.c_str()) > 0 ? s(scan.c_str()) / s(find.c_str()) : 0.0);
  }
  std::printf("  fill A  %8.1f ms (limit 200 ms)   fill B %8.1f ms   B/A %.2f\n", s("fillA") * 1e3,
              s("fillB") * 1e3, s("fillA") > 0 ? s("fillB") / s("fillA") : 0.0);

  RemoveTree(g_base);
  benchmark::Shutdown();
  return 0;
}
