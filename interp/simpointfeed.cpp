#include "interp/simpointfeed.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/system/timing.h"

namespace {

// A wait spins this many times before it sleeps: a few microseconds, about
// what the other thread needs for a piece.
constexpr int kSpins = 200;

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) void ZeroUpperHalves() { __builtin_ia32_vzeroupper(); }
void ClearVectorState() {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) ZeroUpperHalves();
}
#else
void ClearVectorState() {}
#endif

// Copies n points past the cache: the lines are written whole, one after
// another, and read next on the drawer's core.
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

CSimPointFeed::CSimPointFeed(ISimulationHost& host, const CPathPlanner& planner)
    : m_host(host), m_planner(planner), m_ring(std::make_unique<SimViewPoint[]>(kRing)) {
  try {
    m_drawer = std::thread([this] { DrawLoop(); });
  } catch (const std::system_error&) {
    // No thread to be had: the simulation thread draws, as it would on one core.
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
  if (!m_drawer.joinable()) {
    m_host.AddPoints(m_piece, static_cast<int>(n));
    ClearVectorState();
    return;
  }
  if (m_written + n - m_drawnSeen > kRing) {
    WaitForDrawer([this, n](uint32_t drawn) { return m_written + n - drawn <= kRing; });
  }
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
}

void CSimPointFeed::Drain() {
  Flush();
  if (m_drawnSeen == m_written) return;
  WaitForDrawer([this](uint32_t drawn) { return drawn == m_written; });
}

void CSimPointFeed::SetLast(const SimViewPoint& p) {
  Drain();
  m_last = p;
}

template <class Done>
void CSimPointFeed::WaitForDrawer(Done done) {
  for (int i = 0; i < kSpins; ++i) {
    m_drawnSeen = m_drawn.load(std::memory_order_acquire);
    if (done(m_drawnSeen)) return;
    Relax();
  }
  // The drawer rings after every piece while this is set; the order of the
  // two stores and loads (here and in DrawLoop) makes sure a piece drawn
  // after the flag is set is either seen below or rung for.
  m_writerSleeps.store(true);
  for (;;) {
    m_drawnSeen = m_drawn.load();
    if (done(m_drawnSeen)) break;
    m_drawn.wait(m_drawnSeen);
  }
  m_writerSleeps.store(false);
}

void CSimPointFeed::DrawLoop() {
  plat::SetThreadName("simulation draw");
  // Kept here: the members beside them change with every point written.
  ISimulationHost& host = m_host;
  const SimViewPoint* const ring = m_ring.get();
  uint32_t drawn = 0;
  for (;;) {
    const uint32_t handed = m_handed.load(std::memory_order_acquire);
    if (handed == drawn) {
      if (m_quit.load(std::memory_order_acquire)) return;
      // Nothing to draw: a nap, not a wait that the simulation thread would
      // have to end with a system call (its calls cost it far more than the
      // call itself: caches and predictions are cold after each).
      std::this_thread::sleep_for(kNap);
      continue;
    }
    while (drawn != handed) {
      const uint32_t at = drawn % kRing;
      const uint32_t n = std::min({handed - drawn, kPiece, kRing - at});
      host.AddPoints(ring + at, static_cast<int>(n));
      ClearVectorState();
      drawn += n;
      m_drawn.store(drawn);
      if (m_writerSleeps.load()) m_drawn.notify_one();
    }
  }
}
