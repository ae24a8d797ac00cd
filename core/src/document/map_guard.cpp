#include "document/map_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vostrel {
namespace {

struct Slot {
  std::atomic<bool> taken{false};
  // [begin, end): the whole mapping, rounded up to pages. Zero when free.
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> tripped{false};
};

std::array<Slot, MapGuard::kMaxGuardedRanges> g_slots;
struct sigaction g_previous {};

// Set once a signal went on to the handler before us.
std::atomic<bool> g_forwarded{false};

// Hands a fault that is not ours to whoever handled SIGBUS before.
void forward(int sig, siginfo_t* info, void* context) {
  // A crash reporter behind us ends by putting its predecessor back (which
  // can be us, when we were put first again over it) and raising the signal:
  // that signal, coming back, takes the default action instead of bouncing
  // between the two handlers for ever.
  const bool raised = info == nullptr || info->si_code <= 0;
  if (raised && g_forwarded.load(std::memory_order_acquire)) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    return;
  }
  g_forwarded.store(true, std::memory_order_release);
  if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
    if (g_previous.sa_sigaction != nullptr) g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default action: a fault repeats once the handler returns and kills
  // the process as it would have; a signal sent by a process is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void on_sigbus(int sig, siginfo_t* info, void* context) {
  // Only faults of the kernel carry an address (si_code > 0).
  if (info != nullptr && info->si_code > 0) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
      const uintptr_t end = slot.end.load(std::memory_order_acquire);
      const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      if (addr < begin || addr >= end) continue;
      const auto page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      const uintptr_t page = addr & ~(page_size - 1);
      void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      slot.tripped.store(true, std::memory_order_release);
      return;
    }
  }
  forward(sig, info, context);
}

// Puts the handler first again when another one (a crash reporter, say) was
// installed over it since: that one keeps its turn for faults not ours.
void ensure_handler() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  struct sigaction current {};
  if (sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
      current.sa_sigaction == &on_sigbus)
    return;
  struct sigaction action {};
  action.sa_sigaction = &on_sigbus;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

std::optional<MapGuard> MapGuard::watch(const void* data, size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  ensure_handler();
  const auto page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = begin + ((size + page_size - 1) & ~(page_size - 1));
  for (size_t i = 0; i < g_slots.size(); ++i) {
    Slot& slot = g_slots[i];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    slot.tripped.store(false, std::memory_order_relaxed);
    slot.begin.store(begin, std::memory_order_release);
    slot.end.store(end, std::memory_order_release);
    return MapGuard(i);
  }
  return std::nullopt;
}

MapGuard::~MapGuard() {
  if (slot_ == kNoSlot) return;
  Slot& slot = g_slots[slot_];
  slot.end.store(0, std::memory_order_release);
  slot.begin.store(0, std::memory_order_release);
  slot.taken.store(false, std::memory_order_release);
}

bool MapGuard::tripped() const {
  return slot_ != kNoSlot && g_slots[slot_].tripped.load(std::memory_order_acquire);
}

}  // namespace vostrel
