// A press of "Инициализация" in the real main window, from the click to the
// result in the grid (repaint included), with the simulator on a
// pseudo-terminal typed into the port box. The FTDI list is empty and the
// HID library missing, so the serial link alone decides. Prints markdown
// table rows: name | measured | reference. Then a soak: many presses in the
// same window, with the resident memory and the open descriptors of the
// process before, half-way and after (the goal: flat once warmed up).
// Options: --rows-only (no table header), --runs N (default 20), --soak N
// (presses of the soak, default 1000).
#include <dirent.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "instrument_simulator.h"
#include "shell_qt/application.h"
#include "shell_qt/formmain.h"
#include "shell_qt/formtest.h"
#include "support/fake_ftdi_device_list.h"

using vpo::bench::MedianMs;
using vpo::bench::Row;

namespace {

// Resident memory of this process, in KiB (VmRSS).
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Open descriptors of this process.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the directory's own
}

}  // namespace

int main(int argc, char** argv) {
  vpo::bench::Options options;
  if (!vpo::bench::ParseOptions(argc, argv, options)) return 2;
  const bool header = options.header;
  const int runs = options.runs;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vpo::shell_qt::Application app(argc, argv);
  bool failed = false;
  app.SetErrorPresenter([&](const std::string&, const std::string& text) {
    std::fprintf(stderr, "press bench: %s\n", text.c_str());
    failed = true;
  });

  vpo::sim::InstrumentSimulator sim;
  sim.Start();
  vpo::app::LinkOptions links;
  links.ftdiList = std::make_unique<vpo::test::FakeFtdiDeviceList>();
  links.hidLibrary = "libvpo-no-such-hidapi.so.0";
  vpo::shell_qt::TFMain fmain(std::move(links));
  vpo::shell_qt::TFTest ftest(&fmain);
  fmain.SetTestForm(&ftest);
  fmain.show();
  QApplication::processEvents();

  QLineEdit* edit = fmain.ComboBoxCOM()->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(sim.Path()));
  if (fmain.PortText() != sim.Path()) {
    // Never press while the box names a real port.
    std::fprintf(stderr, "press bench: the port box holds '%s'\n", fmain.PortText().c_str());
    return 1;
  }

  const QString found = QStringLiteral("ЗЕЛ-ВРТ/1234");
  const QString blank = QStringLiteral(" ");
  QString expected = found;
  auto press = [&] {
    QTest::mouseClick(fmain.ButtonInit(), Qt::LeftButton);
    QApplication::processEvents();  // the grid repaints with the result
    if (fmain.CellText(1, 0) != expected) failed = true;
  };

  if (header) {
    std::printf("| name | measured | reference |\n");
    std::printf("|---|---|---|\n");
  }
  press();  // warm-up
  sim.SetLineTiming(true);
  Row("window: press to result, simulator with 9600 bit/s line timing (median)", MedianMs(runs, press),
      "18.75 ms (line-time floor: 18 characters at 9600 bit/s)");
  sim.SetLineTiming(false);
  Row("window: press to result, simulator without line timing (median)", MedianMs(runs, press),
      "18.75 ms (line-time floor of a real line)");
  sim.SetMode(vpo::sim::Mode::Silent);
  expected = blank;
  Row("window: press that finds nothing, silent port (median)", MedianMs(std::max(1, runs / 5), press),
      "440 ms (11 reads x 40 ms)");

  // The soak, after the presses above have warmed everything up.
  sim.SetMode(vpo::sim::Mode::Normal);
  sim.ClearTranscript();
  expected = found;
  const long kibBefore = ResidentKiB();
  const int fdsBefore = OpenDescriptors();
  long kibHalf = 0;
  int fdsHalf = 0;
  for (int i = 1; i <= options.soak; ++i) {
    sim.ClearTranscript();  // the simulator's record of the line is not the window's memory
    press();
    if (i == options.soak / 2) {
      kibHalf = ResidentKiB();
      fdsHalf = OpenDescriptors();
    }
  }
  const long kibAfter = ResidentKiB();
  const int fdsAfter = OpenDescriptors();
  std::printf(
      "| window: %d presses in one process, resident memory and open descriptors (before, half-way, after) "
      "| %.1f, %.1f, %.1f MiB; %d, %d, %d descriptors | flat after warm-up |\n",
      options.soak, kibBefore / 1024.0, kibHalf / 1024.0, kibAfter / 1024.0, fdsBefore, fdsHalf, fdsAfter);
  sim.Stop();
  fmain.SetTestForm(nullptr);
  if (failed) {
    std::fprintf(stderr, "press bench: a press did not show what the simulator holds\n");
    return 1;
  }
  return 0;
}
