// Exclusive ports given back by a signal handler that runs on any thread at
// any moment: no lock and no heap in the handler.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>

#include "platform/serial/exclusive_release.h"

namespace vpo::platform {
namespace {

// Any number of ports may be open at once, from any thread. The slots form a
// list that only ever grows: a slot is taken and given back by compare-and-
// swap on its descriptor, a new slot is pushed at the head, and no slot is
// ever freed. So the handler can walk the list at any moment.
struct ExclusiveSlot {
  std::atomic<int> fd{-1};
  ExclusiveSlot* next = nullptr;  // fixed before the slot is published
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<ExclusiveSlot*>::is_always_lock_free,
              "the signal handler needs lock-free atomics");
std::atomic<ExclusiveSlot*> gExclusiveSlots{nullptr};

// The signals whose default action ends the process (signal(7)): "Term",
// then "Core". The real-time signals end it too; they are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT,  SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGSTKFLT,
    SIGPWR, SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGSYS,  SIGXCPU,   SIGXFSZ,
};
// What each signal did before the handler was installed, by number; read
// by the handler only after the installation has ended.
struct sigaction gPreviousActions[NSIG];

// Gives every exclusive port back, then lets the signal do what it did
// before: end the process (the default action, restored and raised again: it
// takes effect as soon as this handler returns; a fault raises itself again
// when its instruction runs once more) or run the handler that was there.
void ReleaseExclusivePorts(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  for (ExclusiveSlot* slot = gExclusiveSlots.load(); slot != nullptr; slot = slot->next) {
    const int fd = slot->fd.load();
    if (fd >= 0) ioctl(fd, TIOCNXCL);
  }
  const struct sigaction& previous = gPreviousActions[signal];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
  errno = savedErrno;
}

void InstallReleaseHandlers() {
  sigset_t ending;
  sigemptyset(&ending);
  const auto each = [](auto&& what) {
    for (int s : kEndingSignals) what(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) what(s);
  };
  each([&](int s) { sigaddset(&ending, s); });
  each([&](int s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0) return;
    // An ignored signal ends nothing (nohup, a SIGPIPE ignored by the parent
    // or by the program itself): it stays ignored.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    gPreviousActions[s] = current;
    struct sigaction action {};
    action.sa_sigaction = &ReleaseExclusivePorts;
    // On the thread's alternate stack when it has one: a stack overflow
    // leaves no room on the stack itself.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    action.sa_mask = ending;
    sigaction(s, &action, nullptr);
  });
}

}  // namespace

void WatchExclusivePort(int fd) {
  static std::once_flag installed;
  std::call_once(installed, InstallReleaseHandlers);
  for (ExclusiveSlot* slot = gExclusiveSlots.load(); slot != nullptr; slot = slot->next) {
    int free = -1;
    if (slot->fd.compare_exchange_strong(free, fd)) return;
  }
  // Every slot is taken: one more, kept for the rest of the process.
  auto* slot = new ExclusiveSlot;
  slot->fd.store(fd);
  ExclusiveSlot* head = gExclusiveSlots.load();
  do {
    slot->next = head;
  } while (!gExclusiveSlots.compare_exchange_weak(head, slot));
}

void UnwatchExclusivePort(int fd) {
  for (ExclusiveSlot* slot = gExclusiveSlots.load(); slot != nullptr; slot = slot->next) {
    int held = fd;
    if (slot->fd.compare_exchange_strong(held, -1)) return;
  }
}

}  // namespace vpo::platform
