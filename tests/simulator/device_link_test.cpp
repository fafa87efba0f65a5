// The simulator's link: what it may take over, what it must leave as it is,
// and that it never leaves anything of its own behind in the directory.
#include "device_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vpo::sim {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal held open for the length of a test: its device exists.
class Terminal {
 public:
  Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128];
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof name) == 0)
      path_ = name;
  }
  ~Terminal() {
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int master_;
  std::string path_;
};

// A pseudo-terminal's device that does not exist: what a killed simulator's
// link points at.
constexpr const char* kGoneTerminal = "/dev/pts/99999999";

std::string ReadLink(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

// The content of a regular file (never of what a link points at).
std::string Content(const std::string& path) {
  if (!fs::is_regular_file(fs::symlink_status(path))) return {};
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = testing::TempDir() + "vpo_link_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    link_ = dir_ + "/com";
    ASSERT_FALSE(own_.Path().empty());
    ASSERT_FALSE(other_.Path().empty());
    ASSERT_FALSE(fs::exists(fs::symlink_status(kGoneTerminal)));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The names in the directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string link_;
  Terminal own_;    // the simulator's device
  Terminal other_;  // someone else's, in use
};

struct PlaceCase {
  std::string name;
  // Puts something at the link's path (nothing for "Nothing").
  std::function<void(const std::string& link, const std::string& dir, const std::string& own,
                     const std::string& other)>
      setUp;
  bool taken;
  std::string reason;  // part of the refusal
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkPlace : public LinkTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(LinkPlace, TakesOnlyWhatIsFreeOrStale) {
  const PlaceCase& c = GetParam();
  c.setUp(link_, dir_, own_.Path(), other_.Path());
  const ino_t before = Inode(link_);
  const std::string targetBefore = ReadLink(link_);
  const std::string contentBefore = Content(link_);
  const std::vector<std::string> entriesBefore = Entries();

  DeviceLink link(link_);
  if (c.taken) {
    ASSERT_NO_THROW(link.PointAt(own_.Path()));
    EXPECT_TRUE(link.Held());
    EXPECT_EQ(ReadLink(link_), own_.Path());
    EXPECT_EQ(Entries(), std::vector<std::string>{"com"}) << "a temporary name left behind";
    link.Remove();
    EXPECT_FALSE(link.Held());
    EXPECT_EQ(Entries(), std::vector<std::string>{});
    return;
  }
  try {
    link.PointAt(own_.Path());
    ADD_FAILURE() << "taken";
  } catch (const LinkRefused& e) {
    EXPECT_NE(std::string(e.what()).find(link_ + " " + c.reason), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(link.Held());
  link.Remove();  // holds nothing: removes nothing
  EXPECT_EQ(Inode(link_), before);
  EXPECT_EQ(ReadLink(link_), targetBefore);
  EXPECT_EQ(Content(link_), contentBefore);
  EXPECT_EQ(Entries(), entriesBefore);
}

void Symlink(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

INSTANTIATE_TEST_SUITE_P(
    Places, LinkPlace,
    testing::Values(
        PlaceCase{"Nothing", [](auto&, auto&, auto&, auto&) {}, true, ""},
        PlaceCase{"LinkToAGoneTerminal",
                  [](auto& link, auto&, auto&, auto&) { Symlink(kGoneTerminal, link); }, true, ""},
        PlaceCase{"LinkToItsOwnDevice", [](auto& link, auto&, auto& own, auto&) { Symlink(own, link); }, true,
                  ""},
        PlaceCase{"RegularFile", [](auto& link, auto&, auto&, auto&) { std::ofstream(link) << "keep me"; },
                  false, "is a regular file"},
        PlaceCase{"Directory",
                  [](auto& link, auto&, auto&, auto&) { ASSERT_TRUE(fs::create_directory(link)); }, false,
                  "is a directory"},
        PlaceCase{"NamedPipe",
                  [](auto& link, auto&, auto&, auto&) { ASSERT_EQ(mkfifo(link.c_str(), 0600), 0); }, false,
                  "is a named pipe"},
        PlaceCase{"LinkToATerminalInUse", [](auto& link, auto&, auto&, auto& other) { Symlink(other, link); },
                  false, "is a symbolic link to /dev/pts/"},
        PlaceCase{"LinkToAFile",
                  [](auto& link, auto& dir, auto&, auto&) {
                    std::ofstream(dir + "/file") << "keep me";
                    Symlink(dir + "/file", link);
                  },
                  false, "is a symbolic link to "},
        PlaceCase{"LinkToNothingThatIsNoTerminal",
                  [](auto& link, auto& dir, auto&, auto&) { Symlink(dir + "/nothing", link); }, false,
                  "is a symbolic link to "},
        PlaceCase{"LinkToAnotherDevice", [](auto& link, auto&, auto&, auto&) { Symlink("/dev/null", link); },
                  false, "is a symbolic link to /dev/null"},
        // The multiplexer beside the terminals is no terminal.
        PlaceCase{"LinkToTheMultiplexer",
                  [](auto& link, auto&, auto&, auto&) { Symlink("/dev/pts/ptmx", link); }, false,
                  "is a symbolic link to /dev/pts/ptmx"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LinkTest, FollowsTheDeviceAndLeavesAFileNamedLikeATemporaryAlone) {
  std::ofstream(link_ + ".new") << "keep me";
  const ino_t beside = Inode(link_ + ".new");
  DeviceLink link(link_);
  link.PointAt(own_.Path());
  const ino_t first = Inode(link_);
  link.PointAt(other_.Path());  // the simulator's device after a hang-up
  EXPECT_EQ(ReadLink(link_), other_.Path());
  EXPECT_NE(Inode(link_), first);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"com", "com.new"}));
  link.Remove();
  EXPECT_EQ(Entries(), std::vector<std::string>{"com.new"});
  EXPECT_EQ(Inode(link_ + ".new"), beside);
  EXPECT_EQ(Content(link_ + ".new"), "keep me");
}

// Once someone else has put something at the path or taken the link away,
// the link is theirs to keep: not replaced, not made again, not removed.
TEST_F(LinkTest, LetsGoOfAPlaceSomeoneElseHasChanged) {
  const std::function<void(const std::string&)> changes[] = {
      [](const std::string& path) {
        const std::string file = path + ".theirs";
        std::ofstream(file) << "theirs";
        ASSERT_EQ(rename(file.c_str(), path.c_str()), 0);
      },
      // Theirs, though it points at the very same device.
      [this](const std::string& path) {
        const std::string other = path + ".theirs";
        Symlink(own_.Path(), other);
        ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
      },
      [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    DeviceLink link(link_);
    link.PointAt(own_.Path());
    changes[i](link_);
    const ino_t theirs = Inode(link_);
    EXPECT_THROW(link.PointAt(other_.Path()), LinkRefused);
    EXPECT_FALSE(link.Held());
    link.Remove();
    EXPECT_EQ(Inode(link_), theirs);
    EXPECT_EQ(Entries().size(), theirs ? 1u : 0u);
    fs::remove(link_);
  }
}

// Remove takes away only the link it made, even when it was never told of
// the change.
TEST_F(LinkTest, RemovesOnlyTheLinkItMade) {
  DeviceLink link(link_);
  link.PointAt(own_.Path());
  const std::string file = link_ + ".theirs";
  std::ofstream(file) << "theirs";
  ASSERT_EQ(rename(file.c_str(), link_.c_str()), 0);
  link.Remove();
  EXPECT_EQ(Content(link_), "theirs");
}

TEST_F(LinkTest, APathWhoseDirectoryIsMissingIsASystemFailure) {
  DeviceLink link(dir_ + "/missing/com");
  EXPECT_THROW(link.PointAt(own_.Path()), std::system_error);
  EXPECT_FALSE(link.Held());
}

}  // namespace
}  // namespace vpo::sim
