#include "interp/simpointfeed.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "interp/vectorstate.h"
#include "platform/system/timing.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Copies n points past the cache: the lines are written whole, one after
// another, and read next on the drawing thread's core.
void StreamPoints(SimViewPoint* to, const SimViewPoint* from, uint32_t n) {
#if defined(__x86_64__)
  static_assert(sizeof(SimViewPoint) % 8 == 0 && alignof(SimViewPoint) <= 8);
  auto* out = reinterpret_cast<long long*>(to);
  const auto* in = reinterpret_cast<const unsigned char*>(from);
  for (size_t k = 0; k < n * sizeof(SimViewPoint) / 8; ++k) {
    long long word;
    std::memcpy(&word, in + 8 * k, 8);
    _mm_stream_si64(out + k, word);
  }
#else
  std::copy(from, from + n, to);
#endif
}

}  // namespace

std::atomic<void (*)(bool)> CSimPointFeed::s_drawerSeam{nullptr};

CSimPointFeed::CSimPointFeed(ISimulationHost& host, const CPathPlanner& planner, bool drawingThread)
    : m_host(host), m_planner(planner) {
  if (!drawingThread) return;
  try {
    m_ring = std::make_unique<SimViewPoint[]>(kRing);
    m_drawer = std::thread([this] { DrawLoop(); });
  } catch (const std::exception&) {
    // No thread (or no ring) to be had: the simulation thread draws.
  }
}

CSimPointFeed::~CSimPointFeed() {
  Drain();
  if (!m_drawer.joinable()) return;
  m_quit.store(true);
  m_drawer.join();
}

void CSimPointFeed::Flush() {
  if (m_pieceCount > 0) HandPiece();
}

void CSimPointFeed::HandPiece() {
  const uint32_t n = m_pieceCount;
  m_last = m_piece[n - 1];
  m_pieceCount = 0;
  // The first piece is drawn here: the view makes what it needs for a
  // simulation (its point buffers) on the thread that starts it, not on the
  // drawing thread, whose memory would come from an allocator arena of its
  // own (two megabytes more at the peak).
  if (m_drawer.joinable() && m_written > 0 && m_asideLeft == 0) {
    // Room in the ring: the piece goes to the drawing thread. Otherwise that
    // thread is behind, and this one draws what the ring holds and the piece.
    if (m_written + n - m_drawn.load(std::memory_order_acquire) <= kRing) {
      m_handedSinceFull += n;
      for (uint32_t i = 0; i < n;) {
        const uint32_t at = (m_written + i) % kRing;
        const uint32_t part = std::min(n - i, kRing - at);
        StreamPoints(m_ring.get() + at, m_piece + i, part);
        i += part;
      }
#if defined(__x86_64__)
      // The streamed stores are not ordered with the count's: fenced first.
      _mm_sfence();
#endif
      m_written += n;
      m_handed.store(m_written, std::memory_order_release);
      return;
    }
    // The drawing thread got no core for a ring's worth of points: the
    // cores are busy. Handing more would only put every point through the
    // ring and back, so this thread draws its pieces straight away for a
    // while, as a thread of its own would, and the longer the more often
    // the ring fills. After a spell of keeping up the drawing thread gets
    // the shortest one again.
    m_aside = m_handedSinceFull >= kKeptUp ? kAsideMin : std::min(2 * m_aside, kAsideMax);
    m_asideLeft = m_aside;
    m_handedSinceFull = 0;
  }
  if (m_asideLeft > 0) --m_asideLeft;
  std::lock_guard lock(m_drawLock);
  DrawRingLocked(m_written);
  m_host.AddPoints(m_piece, static_cast<int>(n));
  ClearVectorState();
  // The piece never went into the ring: it counts as put there and drawn.
  m_written += n;
  m_handed.store(m_written, std::memory_order_release);
  m_drawn.store(m_written, std::memory_order_release);
}

void CSimPointFeed::DrawRingLocked(uint32_t to) {
  uint32_t drawn = m_drawn.load(std::memory_order_relaxed);
  if (drawn == to) return;
  while (drawn != to) {
    const uint32_t at = drawn % kRing;
    const uint32_t n = std::min({to - drawn, kPiece, kRing - at});
    m_host.AddPoints(m_ring.get() + at, static_cast<int>(n));
    drawn += n;
  }
  ClearVectorState();
  m_drawn.store(drawn, std::memory_order_release);
}

void CSimPointFeed::Drain() {
  Flush();
  if (m_drawn.load(std::memory_order_acquire) == m_written) return;
  std::lock_guard lock(m_drawLock);
  DrawRingLocked(m_written);
}

void CSimPointFeed::SetLast(const SimViewPoint& p) {
  Drain();
  m_last = p;
}

void CSimPointFeed::DrawLoop() {
  plat::SetThreadName("simulation draw");
  // Woken from its nap, this thread must not push the simulation thread off
  // a core they happen to share: on cores busy with other work that cost
  // the simulation more than the drawing saved. It waits for a core of its
  // own or for the scheduler's next turn, and meanwhile the simulation
  // thread draws when the ring is full.
  plat::NeverPreemptOnWake();
  auto nap = kNap;
  for (;;) {
    const uint32_t handed = m_handed.load(std::memory_order_acquire);
    if (handed == m_drawn.load(std::memory_order_relaxed)) {
      if (m_quit.load(std::memory_order_acquire)) return;
      // Nothing to draw: a nap, not a wait that the simulation thread would
      // have to end with a system call (which costs it far more than the
      // call itself: its caches and predictions are cold after each). The
      // naps lengthen while nothing comes (the simulation thread draws for
      // itself, reads or is paused): each wake-up is a timer interrupt,
      // on a busy machine often on the simulation thread's core.
      std::this_thread::sleep_for(nap);
      nap = std::min(2 * nap, kNapMax);
      continue;
    }
    nap = kNap;
    void (*const seam)(bool) = s_drawerSeam.load();
    if (seam) seam(false);
    // Held by the simulation thread, the lock means that thread is drawing
    // the ring itself: waiting for it here would have it wake this thread
    // with a system call when it lets go. This thread naps instead.
    bool tookLock = false;
    if (std::unique_lock lock(m_drawLock, std::try_to_lock); lock.owns_lock()) {
      tookLock = true;
      // A piece at a time, so that the simulation thread, should it find the
      // ring full, waits for one piece at most. The counts are read again
      // under the lock: meanwhile the simulation thread may have drawn them.
      const uint32_t now = m_handed.load(std::memory_order_acquire);
      const uint32_t drawn = m_drawn.load(std::memory_order_relaxed);
      if (drawn != now) DrawRingLocked(drawn + std::min({now - drawn, kPiece, kRing - drawn % kRing}));
    }
    if (seam) seam(true);
    if (!tookLock) std::this_thread::sleep_for(kNap);
  }
}
