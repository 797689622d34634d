/*
 * Runs the scan command on small throwaway projects and checks its exit code, its two output
 * streams and the files it leaves on disk. A typical case builds a Project, passes a Capture and
 * an argument list to run_with, then reads the map back and compares bytes, messages and folder
 * listings. Map bytes may go to standard output, while the summary line and errors go to the error
 * stream. The case with a closed pipe calls run with a stream of its own, and the last two cases
 * call write_map, summary_line and default_map_file directly. Every case makes its own scratch
 * data, so their order does not matter.
 */
#include "surface/cli/scan_command.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "../../platform/temp_tree.hpp"
#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

/// A scratch folder holding a tiny project to scan.
struct Project : ScratchDir {
  // The project sits one level below the scratch folder, so a case can put outputs, link targets
  // and pipes beside it without adding them to the scanned tree. The initializer may use path
  // because the base class is constructed before the members.
  fs::path target = path / "proj";
  Project() {
    fs::create_directories(target / "src");
    spit(target / "package.json", "{\"name\": \"tiny\", \"version\": \"1.0.0\"}\n");
    spit(target / "src" / "index.js", "console.log('hi');\n");
  }
  // Spelled out here instead of being taken from default_map_file, so a change of the default
  // place makes these cases fail.
  fs::path map() const { return target / ".tiravelon" / "graph.json"; }
};

// Sorted because directory_iterator promises no order. Dot files are listed too, so a leftover
// temporary map breaks the exact comparisons made with this list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScanCommand, WritesTheMapAndTheIgnoreFileThenOneSummaryLine) {
  Project p;
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string()}), 0) << c.err_text();
  // The map went to a file, so standard output stays empty and the summary is found on the error
  // stream.
  EXPECT_EQ(c.out_text(), "");
  EXPECT_EQ(names_in(p.target / ".tiravelon"), (std::vector<std::string>{".gitignore", "graph.json"}));
  EXPECT_EQ(slurp(p.target / ".tiravelon" / ".gitignore"), "*\n");
  const std::string map = slurp(p.map());
  // The two ends of the map pin the schema as its first key, the two-space indentation and the
  // final line feed.
  EXPECT_TRUE(map.starts_with("{\n  \"schema\": \"tiravelon/graph@1\""));
  EXPECT_TRUE(map.ends_with("}\n"));
  const std::string err = c.err_text();
  EXPECT_TRUE(err.starts_with("tiravelon: ")) << err;
  // The duration differs from run to run, so only the text on either side of it is compared.
  EXPECT_TRUE(err.ends_with(" ms → " + p.map().string() + "\n")) << err;
  // The checks on both ends would also accept further lines in between; a single line feed rules
  // them out.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(ScanCommand, StandardOutputGetsTheSameBytesAndNothingIsCreated) {
  Project p;
  Capture first;
  ASSERT_EQ(run_with(first, {"tiravelon", "scan", p.target.string()}), 0);
  // Without this removal the folder left by the first scan would make the check after the next run
  // fail, whatever that run did.
  fs::remove_all(p.target / ".tiravelon");
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string(), "-o", "-"}), 0) << c.err_text();
  EXPECT_FALSE(fs::exists(p.target / ".tiravelon"));
  Capture again;
  // Puts a map file back on disk to compare with the captured output, which relies on two scans of
  // the same tree giving the same bytes.
  ASSERT_EQ(run_with(again, {"tiravelon", "scan", p.target.string()}), 0);
  EXPECT_EQ(c.out_text(), slurp(p.map()));
  // With the map on standard output there is no destination to name, so the line stops after the
  // time, without the arrow and path.
  EXPECT_TRUE(c.err_text().ends_with(" ms\n")) << c.err_text();
}

TEST(ScanCommand, RescanGivesIdenticalBytesAndKeepsAnEditedIgnoreFile) {
  Project p;
  Capture first;
  ASSERT_EQ(run_with(first, {"tiravelon", "scan", p.target.string()}), 0);
  const std::string before = slurp(p.map());
  // Text other than the default makes a rewrite visible. The second scan also meets a target that
  // now holds the first map and this file, and equal bytes show that neither changes the result.
  spit(p.target / ".tiravelon" / ".gitignore", "edited\n");
  Capture second;
  ASSERT_EQ(run_with(second, {"tiravelon", "scan", p.target.string()}), 0);
  EXPECT_EQ(slurp(p.map()), before);
  EXPECT_EQ(slurp(p.target / ".tiravelon" / ".gitignore"), "edited\n");
  EXPECT_EQ(names_in(p.target / ".tiravelon"), (std::vector<std::string>{".gitignore", "graph.json"}));
}

TEST(ScanCommand, OutputElsewhereCreatesItsFolderAndAnIgnoreFileOnlyInATiravelonFolder) {
  Project p;
  // Neither "out" nor "deep" exists yet, so the command has to create both levels. The listing
  // below then holds the map alone, because the folder is not called ".tiravelon".
  const fs::path out = p.path / "out" / "deep" / "map";
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string(), "--output", out.string()}), 0) << c.err_text();
  EXPECT_EQ(names_in(out.parent_path()), std::vector<std::string>{"map"});
  EXPECT_FALSE(fs::exists(p.target / ".tiravelon"));

  const fs::path other = p.path / "elsewhere" / ".tiravelon" / "g.json";
  Capture d;
  ASSERT_EQ(run_with(d, {"tiravelon", "scan", p.target.string(), "-o", other.string()}), 0) << d.err_text();
  EXPECT_EQ(slurp(other.parent_path() / ".gitignore"), "*\n");
  // Two destinations, one content: the place of the output leaves no trace in the map.
  EXPECT_EQ(slurp(other), slurp(out));

  // A trailing "." still names the ".tiravelon" folder.
  const fs::path dotted = p.path / "dotted" / ".tiravelon" / "." / "g.json";
  // The parent of this path ends in ".", so a test of the parent's last component alone would miss
  // the ".tiravelon" before it.
  Capture e;
  ASSERT_EQ(run_with(e, {"tiravelon", "scan", p.target.string(), "-o", dotted.string()}), 0) << e.err_text();
  EXPECT_EQ(slurp(p.path / "dotted" / ".tiravelon" / ".gitignore"), "*\n");
}

TEST(ScanCommand, SymbolicLinksInTheTargetAreNeverWrittenThrough) {
  Project p;
  const fs::path outside = p.path / "outside";
  fs::create_directories(outside);
  // The link stands for the whole output folder. If it were followed, the map and the ignore file
  // would land in "outside".
  fs::create_directory_symlink(outside, p.target / ".tiravelon");
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "scan", p.target.string()}), 1);
  // The first line names the map that could not be written, while the cause names the component
  // that is the link, here the folder.
  EXPECT_EQ(c.err_text(), "Error: impossible d'écrire " + p.map().string() +
                              "\n\nCaused by:\n    refus d'écrire à travers un lien symbolique : " +
                              (p.target / ".tiravelon").string() + "\n");
  EXPECT_TRUE(fs::is_empty(outside));

  // A dangling link is refused the same way, and nothing is created where it points.
  fs::remove(p.target / ".tiravelon");
  // fs::exists follows links and answers false for a dangling one, so a check built on it would
  // take this place for a free one.
  fs::create_directory_symlink(p.path / "nowhere", p.target / ".tiravelon");
  Capture d;
  EXPECT_EQ(run_with(d, {"tiravelon", "scan", p.target.string()}), 1);
  EXPECT_FALSE(fs::exists(p.path / "nowhere"));

  // A link at the map file itself is refused too; its target keeps its bytes.
  fs::remove(p.target / ".tiravelon");
  // The folder is a real one this time, so the only link on the way is the last component.
  fs::create_directories(p.target / ".tiravelon");
  spit(outside / "victim", "keep");
  fs::create_symlink(outside / "victim", p.map());
  Capture e;
  EXPECT_EQ(run_with(e, {"tiravelon", "scan", p.target.string()}), 1);
  EXPECT_NE(e.err_text().find("lien symbolique"), std::string::npos) << e.err_text();
  EXPECT_EQ(slurp(outside / "victim"), "keep");
  // is_symlink looks at the link itself, so this also shows that no finished map was renamed over
  // it.
  EXPECT_TRUE(fs::is_symlink(p.map()));
}

TEST(ScanCommand, APipeOrASocketAtTheDefaultPlaceIsRefusedWithoutWaiting) {
  for (const tiravelon::testing::SpecialFile& k : tiravelon::testing::SPECIAL_FILES) {
    SCOPED_TRACE(k.what);
    Project p;
    fs::create_directories(p.target / ".tiravelon");
    // The descriptor stays open during the scan and is used afterwards to see whether anything
    // arrived. A negative value means the special file could not be set up.
    int held = k.plant(p.map());
    ASSERT_GE(held, 0);
    Capture c;
    EXPECT_EQ(run_with(c, {"tiravelon", "scan", p.target.string()}), 1);
    EXPECT_EQ(c.err_text(), "Error: impossible d'écrire " + p.map().string() +
                                "\n\nCaused by:\n    la cible n'est pas un fichier ordinaire : " + p.map().string() +
                                "\n");
    char buf[8];
    // End of file gives 0 and a failed read gives -1, and both are accepted. A positive count
    // would mean that bytes of the map were delivered.
    EXPECT_LE(::read(held, buf, sizeof buf), 0);
    ::close(held);
    // There is no ".gitignore" either, so a refused scan leaves the folder as it was.
    EXPECT_EQ(names_in(p.target / ".tiravelon"), std::vector<std::string>{"graph.json"});
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(p.map())));
  }
}

TEST(ScanCommand, AnOutputNamedByTheUserIsWrittenIntoAPipe) {
  Project p;
  const fs::path fifo = p.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO for reading blocks until a writer opens it, and the reverse, so the reader
  // needs its own thread. In a single thread the scan and slurp would wait for each other.
  std::jthread reader([&] { got = slurp(fifo); });
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string(), "-o", fifo.string()}), 0) << c.err_text();
  // The thread fills got until end of file, so the string may be read only after the join.
  reader.join();
  EXPECT_TRUE(got.starts_with("{\n  \"schema\": \"tiravelon/graph@1\"")) << got.substr(0, 80);
  EXPECT_TRUE(got.ends_with("}\n"));
  EXPECT_TRUE(c.err_text().ends_with(" ms → " + fifo.string() + "\n")) << c.err_text();
  // Still a FIFO: the bytes went into it, and no regular file was renamed over it.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

TEST(ScanCommand, TemporaryMapsOfKilledScansGoButAWritersStays) {
  Project p;
  const fs::path dir = p.target / ".tiravelon";
  fs::create_directories(dir);
  spit(dir / ".graph.json.tmp-dead01", "half a map");
  spit(dir / ".graph.json.tmp-live01", "being written");
  spit(dir / "triage.json", "{}");
  int writer = ::open((dir / ".graph.json.tmp-live01").c_str(), O_RDONLY);
  // The two leftovers have names of the same form and differ in this lock. flock belongs to the
  // open file description, so a separate open of the file meets the conflict even within one
  // process.
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string()}), 0) << c.err_text();
  ::close(writer);
  // "dead01" is gone and "live01" stays because its lock is held. "triage.json" does not have the
  // name of a temporary map and is kept.
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{".gitignore", ".graph.json.tmp-live01", "graph.json", "triage.json"}));
}

TEST(ScanCommand, AnIgnoreFileLinkIsLeftAlone) {
  Project p;
  const fs::path victim = p.path / "victim";
  spit(victim, "keep");
  fs::create_directories(p.target / ".tiravelon");
  fs::create_symlink(victim, p.target / ".tiravelon" / ".gitignore");
  Capture c;
  // Unlike a link at the map or its folder, this one does not fail the scan: the map is written
  // and the link's target keeps its bytes.
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", p.target.string()}), 0) << c.err_text();
  EXPECT_EQ(slurp(victim), "keep");
}

TEST(ScanCommand, FailuresNameTheFolderOrTheDestinationAndPrintNoSummary) {
  Project p;
  spit(p.path / "file", "x");
  Capture c;
  // "file" is a regular file, so no folder can be created below it. The message therefore names
  // the folder "file/sub", not the map.
  EXPECT_EQ(run_with(c, {"tiravelon", "scan", p.target.string(), "-o", (p.path / "file" / "sub" / "m.json").string()}),
            1);
  EXPECT_TRUE(c.err_text().starts_with("Error: impossible de créer " + (p.path / "file" / "sub").string() +
                                       "\n\nCaused by:\n    "))
      << c.err_text();
  EXPECT_EQ(c.err_text().find("tiravelon: "), std::string::npos);

  // The destination is a folder: the rename fails, the temporary file does not stay behind.
  fs::create_directories(p.path / "taken" / "map.json");
  Capture d;
  EXPECT_EQ(run_with(d, {"tiravelon", "scan", p.target.string(), "-o", (p.path / "taken" / "map.json").string()}), 1);
  EXPECT_TRUE(d.err_text().starts_with("Error: impossible d'écrire " + (p.path / "taken" / "map.json").string() +
                                       "\n\nCaused by:\n    "))
      << d.err_text();
  EXPECT_EQ(names_in(p.path / "taken"), std::vector<std::string>{"map.json"});
}

TEST(ScanCommand, AMissingTargetFailsBeforeAnyFileIsWritten) {
  ScratchDir dir;
  const fs::path missing = dir.path / "missing";
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "scan", missing.string()}), 1);
  EXPECT_EQ(c.out_text(), "");
  EXPECT_TRUE(c.err_text().starts_with("Error: ")) << c.err_text();
  EXPECT_EQ(c.err_text().find("tiravelon: "), std::string::npos);
  // Creating the output folder with its parents would bring the missing target into being; this
  // shows that it did not happen.
  EXPECT_FALSE(fs::exists(missing));
}

// `tiravelon scan -o - | head`: the reader has gone before the map is out; the command stops
// there, without its summary line or any message, and succeeds.
TEST(ScanCommand, AClosedPipeEndsTheCommandQuietly) {
  // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default. The case
  // reaches its checks only if that default no longer applies when the map is written.
  start_up();
  Project p;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // The read end is already closed, so the failure does not depend on timing. The stream takes
  // over the write end, and fclose closes both.
  std::FILE* out = ::fdopen(fds[1], "w");
  Capture c;
  const std::vector<std::string> args = {"tiravelon", "scan", p.target.string(), "-o", "-"};
  int code = run(args, Streams{out, c.err});
  std::fclose(out);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(c.err_text(), "");
}

TEST(WriteMap, ConcurrentWritersLeaveOneWholeMapAndNoTemporaryFile) {
  ScratchDir dir;
  const fs::path dest = dir.path / ".tiravelon" / "graph.json";
  // Letters and lengths both differ, so a mixture, a cut map or a short map over the rest of a
  // long one equals neither string.
  const std::string a(200000, 'a');
  const std::string b(300000, 'b');
  std::vector<std::jthread> writers;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop changes it while the threads run. The rest may be
    // captured by reference, since the threads are joined before those variables go away.
    writers.emplace_back([&, w] {
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(write_map(dest, w % 2 ? a : b).has_value());
    });
  }
  // Destroying a jthread joins it, so all 80 writes are over before the file is read.
  writers.clear();
  const std::string final_bytes = slurp(dest);
  EXPECT_TRUE(final_bytes == a || final_bytes == b);
  EXPECT_EQ(names_in(dest.parent_path()), (std::vector<std::string>{".gitignore", "graph.json"}));
  EXPECT_EQ(slurp(dest.parent_path() / ".gitignore"), "*\n");
}

TEST(SummaryLine, PlacesTheEightCountsTheTimeAndTheSuffix) {
  discover::ScanStats s;
  s.repos = 1;
  s.units = 2;
  s.files = 3;
  s.packages = 4;
  s.dependency_links = 5;
  s.runtime_links = 6;
  s.interfaces = 7;
  s.route_calls = 0;
  // This count has no place in the line, so 99 must not appear in it. The others have distinct
  // values, so a swapped pair would show, and the zero above is still printed.
  s.imports = 99;
  EXPECT_EQ(summary_line(s, 1234, " → x/graph.json"),
            "tiravelon: 1 repo(s), 2 unité(s), 3 fichier(s), 4 paquet(s) externe(s), 5 lien(s) de dépendance, "
            "6 lien(s) d'exécution, 7 interface(s) exposée(s), 0 appel(s) de route en 1234 ms → x/graph.json\n");
  // The target is used as given: the path stays relative and keeps its leading ".".
  EXPECT_EQ(default_map_file("."), fs::path("./.tiravelon/graph.json"));
}

}  // namespace
}  // namespace tiravelon::cli
