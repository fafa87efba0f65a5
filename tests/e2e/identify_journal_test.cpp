// vpo-identify --journal as a bench uses it: the record of each run, the CSV
// read by a spreadsheet's kind of reader against what --json printed, every
// instrument and failure of --all; two programs writing one journal at once;
// journals that are refused before anything is opened; writes that fail
// (a size limit, a full file system) leave no part of a record behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/journal.h"
#include "cli_run.h"
#include "instrument_simulator.h"
#include "support/child_process.h"
#include "support/journal_writer_record.h"

namespace {

using vpo::test::CliRun;
using vpo::test::Slurp;

CliRun Identify(const std::string& args, const std::string& prefix = {}) {
  return vpo::test::RunCli(VPO_IDENTIFY, args, prefix);
}

std::vector<std::string> Lines(const std::string& text, char end = '\n') {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, end);) lines.push_back(line);
  return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class IdentifyJournal : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = testing::TempDir() + "identify_journal_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    folder_ = dir + "/";
    sim_.SetWord(82, 1234);
    sim_.Start();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + name; }
  std::string Port() const { return "'" + sim_.Path() + "'"; }
  // A device path that is not there: the run finds nothing, quickly.
  std::string NoPort() const { return "'" + folder_ + "no-port'"; }

  std::string folder_;
  vpo::sim::InstrumentSimulator sim_;
};

TEST_F(IdentifyJournal, TheCsvReadByACsvReaderGivesTheValuesOfJson) {
  const std::string journal = Path("bench.csv");
  for (const std::string& port : {Port(), NoPort()}) {
    const CliRun run = Identify("--json --port " + port + " --journal '" + journal + "'");
    ASSERT_NE(run.status, 2) << run.err;
    const std::string printed = Path("printed.json");
    WriteFile(printed, run.out);
    const CliRun check =
        vpo::test::RunCli("python3", std::string(JOURNAL_CSV_CHECK) + " '" + journal + "' '" + printed + "'");
    EXPECT_EQ(check.status, 0) << check.err << Slurp(journal);
  }
  const std::vector<std::string> rows = Lines(Slurp(journal));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1].find(";serial;" + sim_.Path() + ";ЗЕЛ-ВРТ/1234;1234;V10.20;"), std::string::npos)
      << rows[1];
  EXPECT_NE(rows[2].find(";;" + folder_ + "no-port;;;;;не найден;" + folder_ + "no-port: no such device\r"),
            std::string::npos)
      << rows[2];
}

TEST_F(IdentifyJournal, AJsonLinesRecordHasTheKeysOfJsonAndWhereItWasFound) {
  const std::string journal = Path("bench.jsonl");
  const CliRun run = Identify("--json --port " + Port() + " --journal '" + journal + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(Slurp(journal));
  ASSERT_EQ(lines.size(), 1u);
  // --json's own pairs, word for word, and the journal's.
  std::string printed = run.out.substr(1, run.out.size() - 3);  // without "{", "}\n"
  const size_t model = printed.find(", \"model\"");
  EXPECT_NE(lines[0].find(printed.substr(0, model)), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(", \"where\": \"" + sim_.Path() +
                          "\", \"model\": \"ЗЕЛ-ВРТ/1234\", \"number\": \"1234\", "
                          "\"version\": \"V10.20\", \"digitalId\": "
                          "\"365855C93D425F2EAA3A55EEB4813D26\", \"outcome\": "
                          "\"found\", \"reason\": null}"),
            std::string::npos)
      << lines[0];
}

TEST_F(IdentifyJournal, AllRecordsEveryInstrumentAndEveryPortThatFailed) {
  const std::string journal = Path("all.jsonl");
  const CliRun run =
      Identify("--all --port " + Port() + " --port " + NoPort() + " --journal '" + journal + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  int found = 0, failed = 0;
  for (const std::string& line : Lines(Slurp(journal))) {
    ASSERT_EQ(line.rfind("{\"time\": \"", 0), 0u) << line;
    if (line.find("\"outcome\": \"found\"") != std::string::npos) {
      ++found;
      EXPECT_NE(line.find("\"link\": \"serial\", \"where\": \"" + sim_.Path() + "\""), std::string::npos)
          << line;
    }
    if (line.find("\"reason\": \"" + folder_ + "no-port: no such device\"") != std::string::npos) {
      ++failed;
      EXPECT_NE(line.find("\"link\": \"serial\""), std::string::npos) << line;
      EXPECT_NE(line.find("\"outcome\": \"not-found\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(found, 1) << Slurp(journal);
  EXPECT_EQ(failed, 1) << Slurp(journal);
}

// Two programs, 200 records each, one journal: every record whole, each
// program's in its own order, none mixed with another.
TEST_F(IdentifyJournal, TwoProgramsWritingOneJournalNeverMixTheirRecords) {
  for (const std::string name : {"two.csv", "two.jsonl"}) {
    const std::string journal = Path(name);
    const bool csv = name.ends_with(".csv");
    {
      vpo::test::ChildProcess a({JOURNAL_WRITER, journal, "200", "A"});
      vpo::test::ChildProcess b({JOURNAL_WRITER, journal, "200", "B"});
      EXPECT_EQ(a.Wait(std::chrono::seconds(120)), 0) << name;
      EXPECT_EQ(b.Wait(std::chrono::seconds(120)), 0) << name;
    }
    std::string text = Slurp(journal);
    if (csv) {
      ASSERT_EQ(text.rfind(vpo::app::CsvHeader(), 0), 0u);
      text.erase(0, vpo::app::CsvHeader().size());
    }
    // What each writer's record i is, in this format.
    std::map<std::string, int> next{{"A", 0}, {"B", 0}};
    for (const std::string& line : Lines(text)) {
      const std::string tag = line.find("BENCH-A") != std::string::npos ? "A" : "B";
      const int i = next[tag]++;
      const vpo::app::JournalRecord record = vpo::test::WriterRecord(tag, i);
      const std::string expected = csv ? vpo::app::CsvRow(record) : vpo::app::JsonLine(record);
      ASSERT_EQ(line + "\n", expected) << name << ": line of " << tag << "-" << i;
    }
    EXPECT_EQ(next["A"], 200) << name;
    EXPECT_EQ(next["B"], 200) << name;
  }
}

// Refused before the run: nothing is opened, nothing is printed, and the
// file stays as it was.
TEST_F(IdentifyJournal, AJournalThatIsRefusedEndsTheRunBeforeItBegins) {
  const std::string foreign = Path("prices.csv");
  WriteFile(foreign, "Name;Price\r\nA;1\r\n");
  struct Case {
    std::string journal;
    std::string says;
  };
  for (const Case& c :
       {Case{foreign, foreign + ": not a journal (its first line is not the journal's header)"},
        Case{"/dev/full", "/dev/full: not a regular file"},
        Case{Path("no-folder/j.csv"), Path("no-folder/j.csv") + ": cannot be opened"}}) {
    for (const std::string& mode : {std::string(), std::string("--all ")}) {
      const CliRun run = Identify(mode + "--port " + Port() + " --journal '" + c.journal + "'");
      EXPECT_EQ(run.status, 2) << c.journal;
      EXPECT_EQ(run.out, "") << c.journal;
      EXPECT_EQ(run.err.rfind("vpo-identify: journal: " + c.says, 0), 0u) << run.err;
    }
  }
  EXPECT_EQ(Slurp(foreign), "Name;Price\r\nA;1\r\n");
  EXPECT_FALSE(sim_.WaitForHostBytes(1, std::chrono::milliseconds(100))) << "a port was opened";
}

// A write that fails part-way (here a limit on the size of files) is an
// error, status 2 with the output still printed; the part written is cut
// back, so the journal ends as it did before.
TEST_F(IdentifyJournal, AFailedWriteIsAnErrorAndLeavesNoPartOfTheRecord) {
  for (const std::string name : {"limited.csv", "limited.jsonl"}) {
    const std::string journal = Path(name);
    // 1,000 bytes of journal: a record does not fit below the limit.
    std::string before = name.ends_with(".csv") ? vpo::app::CsvHeader() : "{\"time\": \"";
    before += std::string(999 - before.size() - 1, 'x') + (name.ends_with(".csv") ? "\r" : "}");
    before += "\n";
    WriteFile(journal, before);
    const CliRun run =
        Identify("--port " + Port() + " --journal '" + journal + "'", "prlimit --fsize=1010:1010 ");
    EXPECT_EQ(run.status, 2) << name << ": " << run.err;
    EXPECT_EQ(run.err,
              "vpo-identify: journal: " + journal + ": the record was not written: File too large\n");
    EXPECT_EQ(Lines(run.out).size(), 3u) << "the rows are still printed";
    EXPECT_EQ(Slurp(journal), before) << name;
  }
}

// A full file system, in a mount namespace of the test's own (where the
// system allows one): the disk-full error, and nothing of the record left.
TEST_F(IdentifyJournal, AFullFileSystemIsAnErrorAndLeavesNoPartOfTheRecord) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace for this user";
  const std::string mount = Path("small");
  ASSERT_EQ(mkdir(mount.c_str(), 0700), 0);
  for (const std::string name : {"full.csv", "full.jsonl"}) {
    // A first record, then a record-like line that ends the journal 9 bytes
    // short of its memory page, then the file system filled: the next
    // record needs a page that is not there.
    const std::string journal = mount + "/" + name;
    const std::string script = Path("full.sh");
    WriteFile(script,
              "set -u\n"
              "mount -t tmpfs -o size=64k none '" +
                  mount +
                  "' || exit 9\n"
                  "run() { '" VPO_IDENTIFY "' --port " +
                  NoPort() + " --journal '" + journal +
                  "'; }\n"
                  "run >/dev/null\n"
                  "n=$((4087 - $(stat -c %s '" +
                  journal +
                  "') - 13))\n"
                  "{ printf '{\"time\": \"'; head -c $n /dev/zero | tr '\\0' x; printf '\"}\\n'; } >>'" +
                  journal +
                  "'\n"
                  "head -c 1000000 /dev/zero >'" +
                  mount +
                  "/fill' 2>/dev/null\n"
                  "before=$(cat '" +
                  journal +
                  "' | md5sum)\n"
                  "run >/dev/null\n"
                  "echo \"status $?\"\n"
                  "[ \"$(cat '" +
                  journal + "' | md5sum)\" = \"$before\" ] && echo unchanged\n");
    const CliRun run = vpo::test::RunCli("unshare", "-rm sh '" + script + "'");
    EXPECT_EQ(run.out, "status 2\nunchanged\n") << name << ": " << run.err;
    EXPECT_EQ(run.err, "vpo-identify: journal: " + journal +
                           ": the record was not written: No space left on device\n");
  }
}

}  // namespace
