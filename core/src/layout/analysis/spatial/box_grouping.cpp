#include "layout/analysis/spatial/box_grouping.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VOSTREL_GROUPING_X86 1
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

#include "utils/cancel_poll.h"
#include "utils/cpu_features.h"
#include "utils/float_min_max.h"
#include "utils/mapped_array.h"
#include "utils/plane.h"

namespace vostrel {

namespace {

// Min and max. On pages whose boxes allow splitting a group's entry (see
// boxes_allow_split) every coordinate, side, area and bound is finite, and
// they need no NaN rules there: `kFinite`.
template <bool kFinite>
[[gnu::always_inline]] inline double max_of(double a, double b) {
  if constexpr (kFinite) {
    return a > b ? a : b;
  } else {
    return float_max(a, b);
  }
}
template <bool kFinite>
[[gnu::always_inline]] inline double min_of(double a, double b) {
  if constexpr (kFinite) {
    return a < b ? a : b;
  } else {
    return float_min(a, b);
  }
}

// Merge distance of p and q: area of the common box minus both areas, with
// p's area subtracted in the fused step.
template <bool kFinite = false>
[[gnu::always_inline]] inline int64_t pair_dist(const std::vector<Box4>& bboxes,
                                                const std::vector<double>& areas, size_t p,
                                                size_t q) {
  const Box4& a = bboxes[p];
  const Box4& b = bboxes[q];
  const double w = max_of<kFinite>(a[2], b[2]) - min_of<kFinite>(a[0], b[0]);
  const double h = max_of<kFinite>(a[3], b[3]) - min_of<kFinite>(a[1], b[1]);
  return f64_total_key(std::fma(w, h, -areas[p]) - areas[q]);
}

// Lower bound of the merge distance of any pair below two nodes, as a key.
template <bool kFinite = false, class StatsA = NodeStats, class StatsB = NodeStats>
[[gnu::always_inline]] inline int64_t lower_bound_key(const StatsA& a, const StatsB& b) {
  const double gap_x =
      max_of<kFinite>(a.bbox[0], b.bbox[0]) - min_of<kFinite>(a.bbox[2], b.bbox[2]);
  const double gap_y =
      max_of<kFinite>(a.bbox[1], b.bbox[1]) - min_of<kFinite>(a.bbox[3], b.bbox[3]);
  const double w = max_of<kFinite>(gap_x, 0.0) + max_of<kFinite>(a.min_w, b.min_w);
  const double h = max_of<kFinite>(gap_y, 0.0) + max_of<kFinite>(a.min_h, b.min_h);
  const double v = ((w * h) - a.max_area) - b.max_area;
  const double lb = max_of<kFinite>(v, -min_of<kFinite>(a.max_area, b.max_area));
  return f64_total_key(lb);
}

// A 4-ary heap: half the depth of a binary heap, and the four children of a
// node share cache lines. `Later` says which of two entries comes out later.
constexpr size_t kArity = 4;

// `Heap` is a std::vector or a MappedArray of entries.
template <class Heap, class Later>
void sift_up(Heap& heap, size_t i, Later later) {
  const auto e = heap[i];
  while (i > 0) {
    const size_t parent = (i - 1) / kArity;
    if (!later(heap[parent], e)) break;
    heap[i] = heap[parent];
    i = parent;
  }
  heap[i] = e;
}

// The child of node i that comes out first among the first n entries, or n
// when i has none there.
template <class Heap, class Later>
[[gnu::always_inline]] inline size_t first_child(const Heap& heap, size_t i, size_t n,
                                                 Later later) {
  const size_t first = i * kArity + 1;
  if (first >= n) return n;
  size_t best = first;
  const size_t stop = std::min(first + kArity, n);
  for (size_t c = first + 1; c < stop; ++c) {
    if (later(heap[best], heap[c])) best = c;
  }
  return best;
}

template <class Heap, class Later>
void sift_down(Heap& heap, size_t i, Later later) {
  const auto e = heap[i];
  const size_t n = heap.size();
  for (;;) {
    const size_t best = first_child(heap, i, n, later);
    if (best == n) break;
    if (!later(e, heap[best])) break;
    heap[i] = heap[best];
    i = best;
  }
  heap[i] = e;
}

void sift_up(std::vector<BestEntry>& heap, size_t i) { sift_up(heap, i, BestEntryLater{}); }
void sift_down(std::vector<BestEntry>& heap, size_t i) { sift_down(heap, i, BestEntryLater{}); }

template <class Heap, class Later>
void make_heap(Heap& heap, Later later) {
  if (heap.size() < 2) return;
  for (size_t i = (heap.size() - 2) / kArity + 1; i-- > 0;) sift_down(heap, i, later);
}

void make_heap(std::vector<BestEntry>& heap) { make_heap(heap, BestEntryLater{}); }

// The queue of refused pairs. Pages whose boxes block one another (a form
// drawn many times at one place) give every pair the same distance, so n^2 pair entries pass through the
// heap and most of them name an element merged since. Entries are taken in
// batches (heapified at once when many arrive between two pops), and once
// about half of them are stale a sweep drops them, instead of popping each.
// Only the order of equal keys can change, and equal keys name the same pair.
class BestQueue {
 public:
  explicit BestQueue(const std::vector<uint8_t>& done) : done_(done) {}

  // Empties the queue for a run over at most `max_elements` elements; the
  // lists keep their capacity.
  void reset(size_t max_elements) {
    refs_.assign(max_elements, 0);
    heap_.clear();
    pending_.clear();
    stale_ = 0;
    pushed_ = 0;
  }
  size_t bytes_held() const {
    return refs_.capacity() * sizeof(uint32_t) +
           (heap_.capacity() + pending_.capacity()) * sizeof(BestEntry);
  }

  // Settles the queue first: a sweep can leave it empty.
  bool empty() {
    settle();
    return heap_.empty();
  }
  size_t pushed() const { return pushed_; }

  void push(const BestEntry& e) {
    if (!e.is_frontier()) {
      ++refs_[e.a];
      ++refs_[e.b];
    }
    pending_.push_back(e);
    ++pushed_;
  }

  // Only after empty() said false.
  BestEntry pop() {
    const BestEntry top = heap_.front();
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) sift_down(heap_, 0);
    if (!top.is_frontier()) {
      --refs_[top.a];
      --refs_[top.b];
    }
    return top;
  }

  // Element e was merged: its entries are stale from now on.
  void note_done(size_t e) { stale_ += refs_[e]; }

 private:
  static constexpr size_t kMinSweep = 1024;

  void settle() {
    if (stale_ >= kMinSweep && stale_ * 2 >= heap_.size() + pending_.size()) sweep();
    if (pending_.empty()) return;
    if (heap_.empty()) {
      heap_.swap(pending_);
      make_heap(heap_);
    } else if (pending_.size() * 8 >= heap_.size()) {
      heap_.insert(heap_.end(), pending_.begin(), pending_.end());
      make_heap(heap_);
    } else {
      for (const BestEntry& e : pending_) {
        heap_.push_back(e);
        sift_up(heap_, heap_.size() - 1);
      }
    }
    pending_.clear();
  }

  void sweep() {
    auto stale = [this](const BestEntry& e) {
      if (e.is_frontier() || (!done_[e.a] && !done_[e.b])) return false;
      --refs_[e.a];
      --refs_[e.b];
      return true;
    };
    const size_t before = heap_.size();
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), stale), heap_.end());
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), stale), pending_.end());
    if (heap_.size() != before) make_heap(heap_);
    stale_ = 0;
  }

  const std::vector<uint8_t>& done_;
  std::vector<uint32_t> refs_;  // live entries naming each element
  std::vector<BestEntry> heap_;
  std::vector<BestEntry> pending_;
  size_t stale_ = 0;  // at least the stale entries, at most twice them
  size_t pushed_ = 0;
};

// Where a pair of two static-tree leaves A and B sits in them, in one byte:
// its elements are A's i-th and B's j-th, and the distance was measured from
// A's to B's (the two orders can round differently); `swapped` when e1 is
// B's. Leaves hold at most 8 elements.
static_assert(kSpatialLeafSize <= 8, "a leaf position is kept in 3 bits");
struct PairPlace {
  static constexpr uint8_t kSwapped = 0x40;
  static uint8_t make(size_t i, size_t j, bool swapped) {
    return static_cast<uint8_t>(i << 3 | j | (swapped ? kSwapped : 0));
  }
  static size_t in_a(uint8_t p) { return (p >> 3) & 7; }
  static size_t in_b(uint8_t p) { return p & 7; }
  static bool swapped(uint8_t p) { return p & kSwapped; }
};

// One element pair of a leaf expansion. Element indices double as
// identifiers (box i is identifier i, the k-th group is element and
// identifier n + k). `place`: see PairPlace (unused for a group's pairs).
struct PairRec {
  int64_t dist = 0;
  uint32_t e1 = 0;
  uint32_t e2 = 0;
  uint8_t place = 0;
};

// A signed key as an unsigned one in the same order, the high half of a
// 128-bit key compared in one step.
inline uint64_t unsigned_order(int64_t key) {
  return static_cast<uint64_t>(key) ^ (uint64_t{1} << 63);
}

// Identifiers packed so that one unsigned comparison orders (id1, id2); they
// stay below 2^32 because there are at most 2^31 elements.
uint64_t pack_ids(uint64_t id1, uint64_t id2) { return (id1 << 32) | id2; }

// The ids of a main-queue entry with the run flag below them, so that one
// unsigned comparison orders (id1, id2, frontier before run); the packed ids
// stay below 2^63.
uint64_t queue_ids(uint64_t id1, uint64_t id2, bool run) {
  return (pack_ids(id1, id2) << 1) | static_cast<uint64_t>(run);
}

constexpr size_t kMaxRun = kSpatialLeafSize * kSpatialLeafSize;
static_assert(kMaxRun <= 255, "a run's position is kept in one byte");

// Pairs of a static-tree leaf run kept in order at a time: a run is mostly
// taken from only once or twice, so sorting all its pairs was wasted.
constexpr size_t kRunReady = 4;

// Storage of the runs' waiting pairs, in 32-bit words: a pair of a group's
// run is the other element (1 word; the group is the run's first element);
// a run of two static-tree leaves is their two node indices, then a byte per
// pair (its PairPlace, in the order the expansion made them), then the
// places among those of its next kRunReady pairs in key order, then their
// count. Distances are not kept: a pair's is measured again when it reaches
// the front of its run, or when the next pairs are chosen. Blocks come in
// steps of two words and are reused once their run is used up, so the pairs
// of a page cost memory only while they wait. Blocks are cut from chunks
// that never move, so growing copies nothing; the chunks are small enough to
// be used again from the thread's heap by the next page, not mapped afresh.
class RunPool {
 public:
  uint32_t alloc(size_t words) {
    std::vector<uint32_t>& fl = free_[size_class(words)];
    if (!fl.empty()) {
      const uint32_t off = fl.back();
      fl.pop_back();
      return off;
    }
    const size_t block = block_size(size_class(words));
    if (in_use_ == 0 || used_ + block > kChunk) {
      if ((in_use_ + 1) * kChunk > UINT32_MAX) {
        throw std::length_error("too many text box pairs queued");
      }
      if (in_use_ == chunks_.size()) {
        chunks_.push_back(std::make_unique_for_overwrite<uint32_t[]>(kChunk));
      }
      ++in_use_;
      used_ = 0;
    }
    const size_t off = (in_use_ - 1) * kChunk + used_;
    used_ += block;
    return static_cast<uint32_t>(off);
  }
  void release(uint32_t off, size_t words) { free_[size_class(words)].push_back(off); }
  uint32_t* at(uint32_t off) { return chunks_[off / kChunk].get() + off % kChunk; }

  // Every block free again; the chunks stay for the next run.
  void reset() {
    in_use_ = 0;
    used_ = 0;
    for (auto& fl : free_) fl.clear();
  }
  size_t bytes_held() const {
    size_t b = chunks_.size() * kChunk * sizeof(uint32_t);
    for (const auto& fl : free_) b += fl.capacity() * sizeof(uint32_t);
    return b;
  }

 private:
  // Words per chunk (16 KiB). A block that does not fit in the rest of the
  // newest chunk starts a new one, so no block straddles two chunks.
  static constexpr size_t kChunk = 4096;
  static constexpr size_t kStep = 2;
  static constexpr size_t kMaxWords = std::max(kMaxRun, 2 + (kMaxRun + kRunReady + 1 + 3) / 4);
  static constexpr size_t kClasses = (kMaxWords + kStep - 1) / kStep;
  static size_t size_class(size_t words) { return words == 0 ? 0 : (words - 1) / kStep; }
  static size_t block_size(size_t cls) { return (cls + 1) * kStep; }
  std::vector<std::unique_ptr<uint32_t[]>> chunks_;
  size_t in_use_ = 0;  // chunks blocks are cut from in this run
  size_t used_ = 0;    // words taken in the newest of them
  std::vector<uint32_t> free_[kClasses];
};

// An entry of the main queue, 24 bytes: a frontier entry, or a run of the
// exact pairs that one leaf expansion made, taken in key order, standing in
// the queue under the key of its first pair not yet taken. Pages of many small
// boxes make tens of pairs per expansion; holding them as one entry keeps
// the heap small, and pairs naming a merged element are passed over inside
// the run instead of each going through the heap.
// A group's entries (a frontier on the dynamic tree, or a run of its pairs)
// carry kGroup in `b`; their first id is the group's element index.
struct QueueItem {
  int64_t dist = 0;
  uint64_t ids = 0;  // id1 << 33 | id2 << 1 | (a run), see queue_ids()
  uint32_t a = 0;    // frontier: node_a; run: its offset in the pool
  // frontier: node_b; run: its front pair (a leaf run's among its next
  // pairs) | pair count << 8; + kGroup
  uint32_t b = 0;

  static constexpr uint32_t kGroup = uint32_t{1} << 31;
  // A group's run of its pairs with every older element, measured at once;
  // `a` is then the run's index among the queue's own runs.
  static constexpr uint32_t kOwnRun = uint32_t{1} << 30;
  bool is_run() const { return ids & 1; }
  bool is_group() const { return b & kGroup; }
  bool is_own_run() const { return b & kOwnRun; }
  uint32_t id1() const { return static_cast<uint32_t>(ids >> 33); }
  uint32_t id2() const { return static_cast<uint32_t>(ids >> 1); }
  // Runs only.
  size_t pos() const { return b & 0xFF; }
  size_t len() const { return (b >> 8) & 0xFF; }
  size_t words() const { return is_group() ? len() : 2 + (len() + kRunReady + 1 + 3) / 4; }
};
static_assert(sizeof(QueueItem) == 24);

// Smallest key first; at equal keys a frontier entry before a run (a pair):
// the run bit is the lowest bit of `ids`, so two comparisons decide.
struct QueueItemLater {
  // One comparison of (dist, ids) as a 128-bit integer, which the processor
  // makes without a branch on the keys.
  static unsigned __int128 key(const QueueItem& q) {
    return static_cast<unsigned __int128>(unsigned_order(q.dist)) << 64 | q.ids;
  }
  bool operator()(const QueueItem& x, const QueueItem& y) const { return key(x) > key(y); }
};

// A group's frontier entries name the group by its first id: they are on the
// dynamic tree, the others on the static one.
QueueItem item_of(const BestEntry& f) {
  QueueItem q;
  q.dist = f.dist;
  q.ids = queue_ids(f.id1, f.id2, false);
  q.a = f.a;
  q.b = f.b;
  if (f.flags & BestEntry::kGroupOther) q.b |= QueueItem::kGroup;
  return q;
}

// What one expansion in the grouping loop makes: up to three node pairs, or
// the element pairs of two leaves.
struct Expansion {
  QueueItem frontiers[3];
  size_t n_frontiers = 0;
  PairRec pairs[kMaxRun];
  size_t n_pairs = 0;
  size_t n_uncounted = 0;  // pairs left to another entry, counted all the same

  void clear() {
    n_frontiers = 0;
    n_pairs = 0;
    n_uncounted = 0;
  }

  void frontier(const BestEntry& f) { frontiers[n_frontiers++] = item_of(f); }
  // Element indices double as identifiers, so the run keeps the indices only.
  void pair(int64_t dist, uint64_t, uint64_t, size_t e1, size_t e2, uint8_t place) {
    if (n_pairs == kMaxRun) throw std::logic_error("leaf expansion made too many pairs");
    pairs[n_pairs++] =
        PairRec{dist, static_cast<uint32_t>(e1), static_cast<uint32_t>(e2), place};
  }
  void left_pair() { ++n_uncounted; }
};

// A group's pair with an older element, measured when the group is made.
struct OwnPair {
  int64_t dist;
  uint32_t q;
};
inline bool own_before(const OwnPair& x, const OwnPair& y) {
  return x.dist != y.dist ? x.dist < y.dist : x.q < y.q;
}

// Pairs of a group's own run kept in order at a time: few, since keeping
// them sorted is most of a measuring pass, and a group is usually merged
// before its fourth nearest pair comes up.
constexpr size_t kOwnStep = 4;

// The live elements of a grouping run, their boxes and areas side by side
// so that a new group is measured against all of them in one vector loop.
// Removal moves the last element into the gap.
class LiveSet {
 public:
  void reset(size_t max_elements) {
    ids_.clear();
    x0_.clear();
    y0_.clear();
    x1_.clear();
    y1_.clear();
    area_.clear();
    place_.assign(max_elements, 0);
  }
  size_t size() const { return ids_.size(); }
  const uint32_t* ids() const { return ids_.data(); }
  size_t bytes_held() const {
    return (ids_.capacity() + place_.capacity()) * sizeof(uint32_t) +
           (x0_.capacity() + y0_.capacity() + x1_.capacity() + y1_.capacity() + area_.capacity()) *
               sizeof(double);
  }

  void add(size_t e, const Box4& b, double area) {
    place_[e] = static_cast<uint32_t>(ids_.size());
    ids_.push_back(static_cast<uint32_t>(e));
    x0_.push_back(b[0]);
    y0_.push_back(b[1]);
    x1_.push_back(b[2]);
    y1_.push_back(b[3]);
    area_.push_back(area);
  }
  void remove(size_t e) {
    const size_t at = place_[e];
    const size_t last = ids_.size() - 1;
    ids_[at] = ids_[last];
    x0_[at] = x0_[last];
    y0_[at] = y0_[last];
    x1_[at] = x1_[last];
    y1_[at] = y1_[last];
    area_[at] = area_[last];
    place_[ids_[at]] = static_cast<uint32_t>(at);
    ids_.pop_back();
    x0_.pop_back();
    y0_.pop_back();
    x1_.pop_back();
    y1_.pop_back();
    area_.pop_back();
  }

  // The distance keys of box a (area `area`, in the fused step) with each
  // live element, in their order, as pair_dist gives them. Coordinates must
  // be finite: min and max then need no NaN rules.
  void measure(const Box4& a, double area, int64_t* out) const;

  // Whether a live element other than e1 and e2 overlaps q with positive
  // area, as the plane tests it (touching does not count, a NaN never
  // excludes).
  bool any_overlap(const Box4& q, size_t e1, size_t e2) const;

 private:
  friend struct LiveKernels;
  std::vector<uint32_t> ids_;
  std::vector<double> x0_, y0_, x1_, y1_, area_;
  std::vector<uint32_t> place_;  // per element: where it is in the lists
};

struct LiveKernels {
  // Elements [from, n) one at a time.
  [[gnu::always_inline]] static inline void measure_tail(const LiveSet& s, size_t from,
                                                         const Box4& a, double area, int64_t* out) {
    for (size_t i = from; i < s.ids_.size(); ++i) {
      const double x1 = s.x1_[i], x0 = s.x0_[i], y1 = s.y1_[i], y0 = s.y0_[i];
      const double w = (a[2] > x1 ? a[2] : x1) - (a[0] < x0 ? a[0] : x0);
      const double h = (a[3] > y1 ? a[3] : y1) - (a[1] < y0 ? a[1] : y0);
      out[i] = f64_total_key(std::fma(w, h, -area) - s.area_[i]);
    }
  }
#ifdef VOSTREL_GROUPING_X86
  // Four elements a step with the processor's vector instructions: the same
  // operations in the same order, so the same results (max and min take the
  // group's coordinate first, as the scalar code does).
  [[gnu::target("avx2,fma")]] static void measure_avx2(const LiveSet& s, const Box4& a, double area,
                                                       int64_t* out) {
    const size_t n = s.ids_.size();
    const __m256d a0 = _mm256_set1_pd(a[0]), a1 = _mm256_set1_pd(a[1]);
    const __m256d a2 = _mm256_set1_pd(a[2]), a3 = _mm256_set1_pd(a[3]);
    const __m256d ag = _mm256_set1_pd(area);
    const __m256i flip = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m256d w = _mm256_sub_pd(_mm256_max_pd(a2, _mm256_loadu_pd(&s.x1_[i])),
                                      _mm256_min_pd(a0, _mm256_loadu_pd(&s.x0_[i])));
      const __m256d h = _mm256_sub_pd(_mm256_max_pd(a3, _mm256_loadu_pd(&s.y1_[i])),
                                      _mm256_min_pd(a1, _mm256_loadu_pd(&s.y0_[i])));
      const __m256d d = _mm256_sub_pd(_mm256_fmsub_pd(w, h, ag), _mm256_loadu_pd(&s.area_[i]));
      const __m256i k = _mm256_castpd_si256(d);
      const __m256i neg = _mm256_cmpgt_epi64(zero, k);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          _mm256_xor_si256(k, _mm256_and_si256(neg, flip)));
    }
    measure_tail(s, i, a, area, out);
  }
#endif
  static void measure_plain(const LiveSet& s, const Box4& a, double area, int64_t* out) {
    measure_tail(s, 0, a, area, out);
  }

  // The kOwnStep smallest pairs (key, element) seen, in order; with `after`,
  // only pairs after it, of elements older than g. They sit behind sentinels
  // that every pair comes before (an element index is below 2^31). A pair is
  // first compared with the farthest one kept only, and nearly always passed
  // over; one that stays goes in without branches on where it goes, which is
  // what the processor cannot predict.
  struct NearestPairs {
    static constexpr OwnPair kLast{std::numeric_limits<int64_t>::max(),
                                   std::numeric_limits<uint32_t>::max()};
    static_assert(kOwnStep == 4);
    const uint32_t g;
    const OwnPair* const after;
    OwnPair r0 = kLast, r1 = kLast, r2 = kLast, r3 = kLast;

    [[gnu::always_inline]] inline void consider(int64_t key, uint32_t q) {
      const OwnPair x{key, q};
      if (!own_before(x, r3)) return;
      if (after && (q >= g || !own_before(*after, x))) return;
      const bool c0 = own_before(x, r0), c1 = own_before(x, r1), c2 = own_before(x, r2);
      r3 = c2 ? r2 : x;
      r2 = c2 ? (c1 ? r1 : x) : r2;
      r1 = c1 ? (c0 ? r0 : x) : r1;
      r0 = c0 ? x : r0;
    }
    // Puts the pairs kept into `ready`; gives how many there are.
    size_t put(OwnPair* ready) const {
      size_t nb = 0;
      for (const OwnPair& x : {r0, r1, r2, r3}) {
        if (x.dist == kLast.dist && x.q == kLast.q) break;
        ready[nb++] = x;
      }
      return nb;
    }
  };
  static size_t select_plain(const int64_t* keys, const uint32_t* ids, size_t n, uint32_t g,
                             const OwnPair* after, OwnPair* ready) {
    NearestPairs nearest{g, after};
    for (size_t i = 0; i < n; ++i) nearest.consider(keys[i], ids[i]);
    return nearest.put(ready);
  }
#ifdef VOSTREL_GROUPING_X86
  // The same, passing over four pairs at a time while all four are farther
  // than the farthest one kept.
  [[gnu::target("avx2")]] static size_t select_avx2(const int64_t* keys, const uint32_t* ids,
                                                    size_t n, uint32_t g, const OwnPair* after,
                                                    OwnPair* ready) {
    NearestPairs nearest{g, after};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m256i far = _mm256_set1_epi64x(nearest.r3.dist);
      const int later = _mm256_movemask_pd(_mm256_castsi256_pd(
          _mm256_cmpgt_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i)), far)));
      for (unsigned m = ~static_cast<unsigned>(later) & 0xF; m != 0; m &= m - 1) {
        const size_t j = i + static_cast<size_t>(__builtin_ctz(m));
        nearest.consider(keys[j], ids[j]);
      }
    }
    for (; i < n; ++i) nearest.consider(keys[i], ids[i]);
    return nearest.put(ready);
  }
#endif
  static size_t select(const int64_t* keys, const uint32_t* ids, size_t n, uint32_t g,
                       const OwnPair* after, OwnPair* ready);

  // Elements [from, n) one at a time.
  static bool overlap_tail(const LiveSet& s, size_t from, const Box4& q, size_t e1, size_t e2) {
    for (size_t i = from; i < s.ids_.size(); ++i) {
      if (!(s.x1_[i] <= q[0] || s.x0_[i] >= q[2] || s.y1_[i] <= q[1] || s.y0_[i] >= q[3]) &&
          s.ids_[i] != e1 && s.ids_[i] != e2) {
        return true;
      }
    }
    return false;
  }
#ifdef VOSTREL_GROUPING_X86
  // Four elements a step; the ordered comparisons fail on NaN as the scalar
  // ones do.
  [[gnu::target("avx")]] static bool overlap_avx(const LiveSet& s, const Box4& q, size_t e1,
                                                 size_t e2) {
    const size_t n = s.ids_.size();
    const __m256d q0 = _mm256_set1_pd(q[0]), q1 = _mm256_set1_pd(q[1]);
    const __m256d q2 = _mm256_set1_pd(q[2]), q3 = _mm256_set1_pd(q[3]);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      __m256d apart = _mm256_cmp_pd(_mm256_loadu_pd(&s.x1_[i]), q0, _CMP_LE_OQ);
      apart = _mm256_or_pd(apart, _mm256_cmp_pd(_mm256_loadu_pd(&s.x0_[i]), q2, _CMP_GE_OQ));
      apart = _mm256_or_pd(apart, _mm256_cmp_pd(_mm256_loadu_pd(&s.y1_[i]), q1, _CMP_LE_OQ));
      apart = _mm256_or_pd(apart, _mm256_cmp_pd(_mm256_loadu_pd(&s.y0_[i]), q3, _CMP_GE_OQ));
      for (int bits = ~_mm256_movemask_pd(apart) & 0xF; bits != 0; bits &= bits - 1) {
        const uint32_t id =
            s.ids_[i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)))];
        if (id != e1 && id != e2) return true;
      }
    }
    return overlap_tail(s, i, q, e1, e2);
  }
#endif
};

#ifdef VOSTREL_GROUPING_X86
const bool kHaveAvx = cpu_features().avx;
const bool kHaveFma = cpu_features().fma;
const bool kHaveAvx2 = cpu_features().avx2;
const bool kHaveAvx2Fma = kHaveAvx2 && cpu_features().fma;
#endif

bool LiveSet::any_overlap(const Box4& q, size_t e1, size_t e2) const {
#ifdef VOSTREL_GROUPING_X86
  if (kHaveAvx) return LiveKernels::overlap_avx(*this, q, e1, e2);
#endif
  return LiveKernels::overlap_tail(*this, 0, q, e1, e2);
}

size_t LiveKernels::select(const int64_t* keys, const uint32_t* ids, size_t n, uint32_t g,
                           const OwnPair* after, OwnPair* ready) {
#ifdef VOSTREL_GROUPING_X86
  if (kHaveAvx2) return select_avx2(keys, ids, n, g, after, ready);
#endif
  return select_plain(keys, ids, n, g, after, ready);
}

void LiveSet::measure(const Box4& a, double area, int64_t* out) const {
#ifdef VOSTREL_GROUPING_X86
  if (kHaveAvx2Fma) return LiveKernels::measure_avx2(*this, a, area, out);
#endif
  LiveKernels::measure_plain(*this, a, area, out);
}

// Batcher's odd-even merge sort as a network over `width` inputs, a power
// of two: its compare-exchange steps in order, lo < hi.
struct SortStep {
  uint8_t lo;
  uint8_t hi;
};
template <size_t kWidth, class Visit>
constexpr void odd_even_steps(Visit visit) {
  for (size_t p = 1; p < kWidth; p *= 2) {
    for (size_t k = p; k >= 1; k /= 2) {
      for (size_t j = k % p; j + k < kWidth; j += 2 * k) {
        for (size_t i = 0; i < k && i + j + k < kWidth; ++i) {
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) visit(i + j, i + j + k);
        }
      }
    }
  }
}
template <size_t kWidth>
constexpr size_t odd_even_count() {
  size_t n = 0;
  odd_even_steps<kWidth>([&](size_t, size_t) { ++n; });
  return n;
}
template <size_t kWidth>
constexpr std::array<SortStep, odd_even_count<kWidth>()> odd_even_network() {
  std::array<SortStep, odd_even_count<kWidth>()> steps{};
  size_t n = 0;
  odd_even_steps<kWidth>([&](size_t lo, size_t hi) {
    steps[n++] = SortStep{static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
  });
  return steps;
}
// Networks up to a leaf's size: only a group's runs are sorted, and a
// group pairs with the elements of one leaf of the growing tree.
constexpr auto kNetwork2 = odd_even_network<2>();
constexpr auto kNetwork4 = odd_even_network<4>();
constexpr auto kNetwork8 = odd_even_network<8>();
static_assert(kNetwork8.size() == 19);
static_assert(kSpatialLeafSize <= 8, "a group's run is sorted by a network of at most 8");

std::span<const SortStep> network_for(size_t width) {
  switch (width) {
    case 2:
      return kNetwork2;
    case 4:
      return kNetwork4;
    case 8:
      return kNetwork8;
    default:
      return {};
  }
}

class RunQueue {
 public:
  // `leaf_elems`: the elements of static-tree leaf k from k * 8 on.
  RunQueue(const std::vector<uint8_t>& done, const std::vector<Box4>& bboxes,
           const std::vector<double>& areas, const std::vector<uint32_t>& leaf_elems)
      : done_(done), bboxes_(bboxes), areas_(areas), leaf_elems_(leaf_elems) {}

  // Empties the queue for a run over at most `max_elements` elements. Its
  // pair chunks keep their room, and so does its heap unless it was large
  // enough to be mapped: that goes back to the system.
  void reset(size_t max_elements) {
    if (heap_.mapped()) {
      heap_.reset();
    } else {
      heap_.clear();
    }
    group_refs_.assign(max_elements, 0);
    dead_ = 0;
    pool_.reset();
    own_free_.clear();
    for (size_t k = own_runs_.size(); k-- > 0;) own_free_.push_back(static_cast<uint32_t>(k));
    pushed_ = 0;
  }
  size_t bytes_held() const {
    const size_t own = own_runs_.capacity() * sizeof(OwnRun) +
                       own_free_.capacity() * sizeof(uint32_t) + keys_.cap * sizeof(int64_t);
    return heap_.capacity() * sizeof(QueueItem) + group_refs_.capacity() * sizeof(uint32_t) +
           pool_.bytes_held() + own;
  }
  bool heap_mapped() const { return heap_.mapped(); }

  bool empty() const { return heap_.empty(); }
  const QueueItem& top() const { return heap_.front(); }
  size_t pushed() const { return pushed_; }

  void push_frontier(const BestEntry& f) {
    push(item_of(f));
    ++pushed_;
  }
  // Queues an entry the count of queued entries leaves out (see count()).
  void push_uncounted(const QueueItem& q) { push(q); }

  // Queues group g's pairs with every other live element (all older than
  // g), measured now, as one run the count leaves out. Only the nearest few
  // are kept, in order: a group is usually merged, or its nearest elements
  // are, long before more of its pairs come up, and when more are needed
  // they are measured again (see nearest). Coordinates must be finite.
  void push_own_run(uint32_t g, const LiveSet& live) {
    live_ = &live;
    uint32_t k;
    if (own_free_.empty()) {
      k = static_cast<uint32_t>(own_runs_.size());
      own_runs_.emplace_back();
    } else {
      k = own_free_.back();
      own_free_.pop_back();
    }
    OwnRun& r = own_runs_[k];
    if (!nearest(g, r, nullptr)) {
      own_free_.push_back(k);
      return;
    }
    QueueItem q;
    q.dist = r.ready[0].dist;
    q.ids = queue_ids(g, r.ready[0].q, true);
    q.a = k;
    q.b = QueueItem::kGroup | QueueItem::kOwnRun;
    push(q);
  }
  // Adds entries to the count without queueing them.
  void count(size_t n) { pushed_ += n; }

  // Element e was merged: the entries of its group are dead from now on.
  // Once they are many and a quarter of the queue, one sweep drops them all
  // instead of each coming to the top to be dropped there.
  void note_merged(size_t e) {
    dead_ += group_refs_[e];
    if (dead_ >= kMinSweep && dead_ * 4 >= heap_.size()) sweep();
  }

  // The top frontier entry, left in place until expanded() replaces it.
  BestEntry top_frontier() const {
    const QueueItem& t = heap_.front();
    BestEntry f;
    f.dist = t.dist;
    f.id1 = t.id1();
    f.id2 = t.id2();
    f.a = t.a;
    f.b = t.b & ~QueueItem::kGroup;
    f.flags = BestEntry::kFrontier;
    if (t.is_group()) {
      f.flags |= BestEntry::kDynamic | BestEntry::kGroupOther;
      f.group_idx = t.id1();
    }
    return f;
  }

  // Replaces the top frontier entry by the node pairs its expansion made.
  // The smallest takes the top's place: the children of the front entry
  // usually stay near the front, so it sinks only a little way, where
  // popping first would sink the heap's last entry from the top.
  void expanded_frontiers(const QueueItem* items, size_t n, size_t counted) {
    pushed_ += counted;
    if (n == 0) {
      pop_top();
      return;
    }
    size_t first = 0;
    for (size_t i = 1; i < n; ++i) {
      if (QueueItemLater{}(items[first], items[i])) first = i;
    }
    forget(heap_.front());
    heap_.front() = items[first];
    sift_down(heap_, 0, QueueItemLater{});
    for (size_t i = 0; i < n; ++i) {
      if (i != first) push(items[i]);
    }
    remember(items[first]);
  }

  // Replaces the top frontier entry by the element pairs of two leaves (put
  // in key order here), as one run. The pairs of a group's entry all name
  // that group first: the run is marked as the group's, so that it is swept
  // with the group's other entries and its pairs' storage is used again.
  void expanded_pairs(PairRec* pairs, size_t n, size_t counted) {
    pushed_ += counted;
    if (n == 0) {
      pop_top();
      return;
    }
    QueueItem& t = heap_.front();
    const bool group = t.is_group();
    const uint32_t node_a = t.a, node_b = t.b & ~QueueItem::kGroup;
    forget(t);
    t = run_of(pairs, n, group, node_a, node_b);
    remember(t);
    sift_down(heap_, 0, QueueItemLater{});
  }

  // Only when top() is a run: takes its next pair and moves the run on to
  // the next pair whose elements are both live.
  PairRec pop_pair() {
    QueueItem& t = heap_.front();
    const PairRec p{t.dist, t.id1(), t.id2()};
    if (t.is_own_run()) {
      advance_own(t);
      return p;
    }
    uint32_t* r = pool_.at(t.a);
    const size_t len = t.len();
    size_t pos = t.pos() + 1;
    if (t.is_group()) {
      const uint32_t g = p.e1;
      while (pos < len && (done_[g] || done_[r[pos]])) ++pos;
      if (pos < len) {
        t.dist = pair_dist(bboxes_, areas_, g, r[pos]);
        t.ids = queue_ids(g, r[pos], true);
      }
    } else {
      const uint32_t* in_a = &leaf_elems_[size_t{r[0]} * kSpatialLeafSize];
      const uint32_t* in_b = &leaf_elems_[size_t{r[1]} * kSpatialLeafSize];
      const uint8_t* places = reinterpret_cast<const uint8_t*>(r + 2);
      uint8_t* ready = reinterpret_cast<uint8_t*>(r + 2) + len;
      uint32_t x = 0, y = 0;  // measured from x to y
      bool found = false;
      for (;;) {
        const size_t ready_n = ready[kRunReady];
        for (; pos < ready_n; ++pos) {
          x = in_a[PairPlace::in_a(places[ready[pos]])];
          y = in_b[PairPlace::in_b(places[ready[pos]])];
          if (!done_[x] && !done_[y]) break;
        }
        if (pos < ready_n) {
          found = true;
          break;
        }
        // Fewer than were asked for: no live pair was left after them.
        if (ready_n < kRunReady) break;
        ready[kRunReady] = static_cast<uint8_t>(next_ready(places, len, in_a, in_b, ready));
        pos = 0;
      }
      if (found) {
        const uint8_t place = places[ready[pos]];
        t.dist = pair_dist(bboxes_, areas_, x, y);
        t.ids = PairPlace::swapped(place) ? queue_ids(y, x, true) : queue_ids(x, y, true);
      } else {
        pos = len;
      }
    }
    if (pos == len) {
      pool_.release(t.a, t.words());
      pop_top();
    } else {
      t.b = (t.b & ~uint32_t{0xFF}) | static_cast<uint32_t>(pos);
      sift_down(heap_, 0, QueueItemLater{});
    }
    return p;
  }

 private:
  // The pairs of two leaves, or of a group with a leaf, as one entry: a
  // group's few pairs sorted, a leaf run's next few chosen.
  QueueItem run_of(const PairRec* pairs, size_t n, bool group, uint32_t node_a, uint32_t node_b) {
    QueueItem q;
    q.b = static_cast<uint32_t>(n) << 8;
    if (group) {
      q.b |= QueueItem::kGroup;
      const RunKey* sorted = sort_run(pairs, n);
      const PairRec& first = pairs[sorted[0].index()];
      q.dist = first.dist;
      q.ids = queue_ids(first.e1, first.e2, true);
      q.a = pool_.alloc(q.words());
      uint32_t* r = pool_.at(q.a);
      for (size_t i = 0; i < n; ++i) r[i] = pairs[sorted[i].index()].e2;
      return q;
    }
    for (size_t i = 0; i < n; ++i) sort_keys_[i] = RunKey::of(pairs[i], i);
    q.a = pool_.alloc(q.words());
    uint32_t* r = pool_.at(q.a);
    r[0] = node_a;
    r[1] = node_b;
    uint8_t* places = reinterpret_cast<uint8_t*>(r + 2);
    for (size_t i = 0; i < n; ++i) places[i] = pairs[i].place;
    uint8_t* ready = places + n;
    ready[kRunReady] = static_cast<uint8_t>(smallest_keys(n, nullptr, ready));
    const PairRec& first = pairs[ready[0]];
    q.dist = first.dist;
    q.ids = queue_ids(first.e1, first.e2, true);
    return q;
  }

  // Into `ready`, the places (indices into sort_keys_[0, n)) of the
  // kRunReady smallest keys, above `after` when given, in key order; gives
  // their count.
  size_t smallest_keys(size_t n, const unsigned __int128* after, uint8_t* ready) const {
    unsigned __int128 kept[kRunReady];
    size_t nk = 0;
    for (size_t i = 0; i < n; ++i) {
      const unsigned __int128 key = sort_keys_[i].key;
      // Past the first few, a key is compared with the largest kept one only.
      if (nk == kRunReady && key > kept[kRunReady - 1]) continue;
      if (after && key <= *after) continue;
      size_t at = nk < kRunReady ? nk++ : kRunReady - 1;
      for (; at > 0 && key < kept[at - 1]; --at) {
        kept[at] = kept[at - 1];
        ready[at] = ready[at - 1];
      }
      kept[at] = key;
      ready[at] = static_cast<uint8_t>(sort_keys_[i].index());
    }
    return nk;
  }

  // The next pairs of a leaf run whose `ready` pairs were all taken: the
  // smallest keys above the last of them among the pairs still live. Their
  // distances are measured again, as when a pair reaches the front.
  size_t next_ready(const uint8_t* places, size_t n, const uint32_t* in_a, const uint32_t* in_b,
                    uint8_t* ready) {
    auto key_at = [&](size_t i, uint32_t x, uint32_t y) {
      const int64_t dist = pair_dist(bboxes_, areas_, x, y);
      const bool swapped = PairPlace::swapped(places[i]);
      return RunKey::of(PairRec{dist, swapped ? y : x, swapped ? x : y, places[i]}, i);
    };
    const size_t last = ready[kRunReady - 1];
    const unsigned __int128 after =
        key_at(last, in_a[PairPlace::in_a(places[last])], in_b[PairPlace::in_b(places[last])]).key;
    size_t live = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t x = in_a[PairPlace::in_a(places[i])];
      const uint32_t y = in_b[PairPlace::in_b(places[i])];
      if (done_[x] || done_[y]) continue;
      sort_keys_[live++] = key_at(i, x, y);
    }
    return smallest_keys(live, &after, ready);
  }

  // A pair's key (dist, e1, e2) as one 128-bit integer, with its place in
  // the expansion below the ids. Elements stay below 2^29 (at most 2^28
  // boxes), so e1 and e2 keep their order above the 6-bit place.
  struct RunKey {
    unsigned __int128 key;
    static RunKey of(const PairRec& p, size_t place) {
      const uint64_t ids = uint64_t{p.e1} << 35 | uint64_t{p.e2} << 6 | place;
      return RunKey{static_cast<unsigned __int128>(unsigned_order(p.dist)) << 64 | ids};
    }
    size_t index() const { return static_cast<size_t>(key) & (kMaxRun - 1); }
  };
  static_assert(kMaxRun == 64, "a run's place is kept in 6 bits");

  // A group's run: its pairs' keys in ascending order, from a sorting
  // network, whose steps neither branch on the keys, which the processor
  // could not predict, nor wait on one another within a layer. The keys
  // after n are padding, above every real key (ids stay below all ones).
  const RunKey* sort_run(const PairRec* pairs, size_t n) {
    size_t width = 1;
    while (width < n) width *= 2;
    for (size_t i = 0; i < n; ++i) sort_keys_[i] = RunKey::of(pairs[i], i);
    // One leaf holds no more than 8; more is sorted all the same, not trusted.
    if (width > kSpatialLeafSize) {
      std::sort(sort_keys_, sort_keys_ + n,
                [](const RunKey& x, const RunKey& y) { return x.key < y.key; });
      return sort_keys_;
    }
    for (size_t i = n; i < width; ++i) sort_keys_[i] = RunKey{~static_cast<unsigned __int128>(0)};
    for (const SortStep& step : network_for(width)) {
      const unsigned __int128 a = sort_keys_[step.lo].key;
      const unsigned __int128 b = sort_keys_[step.hi].key;
      const bool swap = b < a;
      sort_keys_[step.lo].key = swap ? b : a;
      sort_keys_[step.hi].key = swap ? a : b;
    }
    return sort_keys_;
  }

  // Room for keys written by the measuring loop, not cleared first.
  struct KeyBuffer {
    std::unique_ptr<int64_t[]> data;
    size_t cap = 0;
    int64_t* room(size_t want) {
      if (cap < want) {
        cap = std::max(want, 2 * cap);
        data = std::make_unique_for_overwrite<int64_t[]>(cap);
      }
      return data.get();
    }
  };
  struct OwnRun {
    OwnPair ready[kOwnStep];  // the next pairs, in order
    uint8_t n = 0;
    uint8_t pos = 0;  // the front pair
  };

  // Puts into r the kOwnStep nearest pairs of group g with the live
  // elements older than it, after `after` in key order when given; false
  // when there is none. The older live elements now are those of g's making
  // not merged since, so measuring again finds the pairs not yet taken.
  bool nearest(uint32_t g, OwnRun& r, const OwnPair* after) {
    const size_t n = live_->size();
    int64_t* keys = keys_.room(n);
    live_->measure(bboxes_[g], areas_[g], keys);
    const size_t nb = LiveKernels::select(keys, live_->ids(), n, g, after, r.ready);
    r.n = static_cast<uint8_t>(nb);
    r.pos = 0;
    return nb > 0;
  }

  // Moves the own run at the top on to its next pair of two live elements,
  // or drops it when there is none.
  void advance_own(QueueItem& t) {
    OwnRun& r = own_runs_[t.a];
    const uint32_t g = t.id1();
    ++r.pos;
    while (!done_[g]) {
      if (r.pos == r.n) {
        const OwnPair last = r.ready[r.n - 1];
        if (!nearest(g, r, &last)) break;
      }
      const OwnPair& x = r.ready[r.pos];
      if (!done_[x.q]) {
        t.dist = x.dist;
        t.ids = queue_ids(g, x.q, true);
        sift_down(heap_, 0, QueueItemLater{});
        return;
      }
      ++r.pos;
    }
    release_own(t.a);
    pop_top();
  }

  void release_own(uint32_t k) { own_free_.push_back(k); }

  void release_run(const QueueItem& q) {
    if (q.is_own_run()) {
      release_own(q.a);
    } else {
      pool_.release(q.a, q.words());
    }
  }

  void push(const QueueItem& q) {
    remember(q);
    heap_.push_back(q);
    sift_up(heap_, heap_.size() - 1, QueueItemLater{});
  }

  void remember(const QueueItem& q) {
    if (!q.is_group()) return;
    ++group_refs_[q.id1()];
    if (done_[q.id1()]) ++dead_;
  }
  void forget(const QueueItem& q) {
    if (!q.is_group()) return;
    --group_refs_[q.id1()];
    if (done_[q.id1()]) --dead_;
  }

  // Drops the entries of merged groups.
  void sweep() {
    auto dead = [this](const QueueItem& q) {
      if (q.is_group() && done_[q.id1()]) {
        --group_refs_[q.id1()];
        if (q.is_run()) release_run(q);
        return true;
      }
      return false;
    };
    heap_.truncate(std::remove_if(heap_.begin(), heap_.end(), dead));
    make_heap(heap_, QueueItemLater{});
    dead_ = 0;
  }


 public:
  // The hole left at the top goes down along the smaller children to the
  // bottom, and the last entry fills it from there: it nearly always
  // belongs near the bottom, so this spares the comparisons with it on the
  // way down.
  void pop_top() {
    forget(heap_.front());
    const QueueItemLater later;
    const size_t n = heap_.size() - 1;  // entries once the top is gone
    size_t hole = 0;
    for (size_t best; (best = first_child(heap_, hole, n, later)) != n; hole = best) {
      heap_[hole] = heap_[best];
    }
    const QueueItem last = heap_[n];
    heap_.pop_back();
    if (hole < n) {
      heap_[hole] = last;
      sift_up(heap_, hole, later);
    }
  }

  static constexpr size_t kMinSweep = 1024;

  const std::vector<uint8_t>& done_;
  const std::vector<Box4>& bboxes_;
  const std::vector<double>& areas_;
  const std::vector<uint32_t>& leaf_elems_;
  MappedArray<QueueItem> heap_;
  std::vector<uint32_t> group_refs_;  // queued entries of each group
  size_t dead_ = 0;                   // queued entries of merged groups
  RunPool pool_;
  std::vector<OwnRun> own_runs_;
  std::vector<uint32_t> own_free_;
  const LiveSet* live_ = nullptr;  // the run's live elements, for own runs
  KeyBuffer keys_;
  RunKey sort_keys_[kMaxRun];
  size_t pushed_ = 0;
};

// The frontier entry of two static-tree nodes; false when the entry stands
// for no pair (one node holding a single element, paired with itself).
bool initial_entry_ids(const NodeStats& a, const NodeStats& b, bool same_node, uint64_t& id1,
                       uint64_t& id2) {
  if (same_node) {
    if (a.second_min_py_id == kNoPyId) return false;
    id1 = a.min_py_id;
    id2 = a.second_min_py_id;
    return true;
  }
  id1 = std::min(a.min_py_id, b.min_py_id);
  id2 = std::max(a.min_py_id, b.min_py_id);
  return true;
}

}  // namespace

int64_t calc_dist_lower_bound(const NodeStats& a, const NodeStats& b) {
  return lower_bound_key(a, b);
}

std::optional<FrontierEntry> FrontierEntry::new_initial(int64_t lb, const NodeStats& a,
                                                        const NodeStats& b, size_t node_a,
                                                        size_t node_b) {
  FrontierEntry e;
  e.lb_dist = lb;
  e.node_a = node_a;
  e.node_b = node_b;
  e.mode = PairModeInitialIJ{};
  e.tree = TreeKind::Initial;
  if (!initial_entry_ids(a, b, node_a == node_b, e.lb_id1, e.lb_id2)) return std::nullopt;
  return e;
}

FrontierEntry FrontierEntry::new_group_other(int64_t lb, uint64_t group_id, size_t group_idx,
                                             const NodeStats& other, size_t node_a,
                                             size_t node_b) {
  FrontierEntry e;
  e.lb_dist = lb;
  e.lb_id1 = group_id;
  e.lb_id2 = other.min_py_id;
  e.node_a = node_a;
  e.node_b = node_b;
  e.mode = PairModeGroupOther{group_id, group_idx};
  e.tree = TreeKind::Dynamic;
  return e;
}

BestEntry::BestEntry(const FrontierEntry& f)
    : dist(f.lb_dist),
      id1(f.lb_id1),
      id2(f.lb_id2),
      a(static_cast<uint32_t>(f.node_a)),
      b(static_cast<uint32_t>(f.node_b)),
      flags(kFrontier) {
  if (f.tree == TreeKind::Dynamic) flags |= kDynamic;
  if (const auto* g = std::get_if<PairModeGroupOther>(&f.mode)) {
    flags |= kGroupOther;
    group_idx = static_cast<uint32_t>(g->group_idx);
  }
}

BestEntry::BestEntry(const GroupHeapEntry& p)
    : dist(p.dist),
      id1(p.id1),
      id2(p.id2),
      a(static_cast<uint32_t>(p.elem1_idx)),
      b(static_cast<uint32_t>(p.elem2_idx)),
      flags(p.skip_isany ? kSkip : 0) {}

FrontierEntry BestEntry::frontier() const {
  FrontierEntry f;
  f.lb_dist = dist;
  f.lb_id1 = id1;
  f.lb_id2 = id2;
  f.node_a = a;
  f.node_b = b;
  f.tree = (flags & kDynamic) ? TreeKind::Dynamic : TreeKind::Initial;
  if (flags & kGroupOther) {
    f.mode = PairModeGroupOther{id1, group_idx};
  } else {
    f.mode = PairModeInitialIJ{};
  }
  return f;
}

GroupHeapEntry BestEntry::pair() const {
  return GroupHeapEntry{(flags & kSkip) != 0, dist, id1, id2, a, b};
}


namespace {

// One expansion of a node-pair entry. What it makes goes to `out`:
// out.frontier(BestEntry) for each node pair, out.pair(dist, id1, id2, e1, e2,
// place) for each element pair (place: see PairPlace). Written once for the
// public entry point and for the grouping loop, which queues the results
// without the intermediate list.
// `older_apart`, when given, flags the groups whose pairs with older elements
// come from an entry of their own (see the grouping loop): their GroupOther
// entries make only the pairs with newer elements.
template <bool kFinite = false, class Out>
[[gnu::always_inline]] inline void expand_entry(const BestEntry& entry,
                                                const FrontierBestParams& params, Out& out,
                                                const std::vector<uint8_t>* older_apart = nullptr) {
  const bool dynamic = entry.flags & BestEntry::kDynamic;
  const std::vector<SpatialNode>& nodes =
      dynamic ? params.dynamic_tree.nodes : params.initial_nodes;
  const size_t node_a = entry.a;
  const size_t node_b = entry.b;
  const SpatialNode& A = nodes[node_a];
  const SpatialNode& B = nodes[node_b];
  const auto& done = params.done;
  const auto& py_ids = params.py_ids;
  const bool group = entry.flags & BestEntry::kGroupOther;
  const uint64_t group_id = entry.id1;
  const size_t g = entry.group_idx;

  if (A.is_leaf() && B.is_leaf()) {
    if (!group && node_a == node_b) {
      const auto& L = A.element_indices;
      for (size_t i = 0; i < L.size(); ++i) {
        for (size_t j = i + 1; j < L.size(); ++j) {
          const size_t p = L[i], q = L[j];
          if (done[p] || done[q]) continue;
          out.pair(pair_dist<kFinite>(params.bboxes, params.areas, p, q), py_ids[p], py_ids[q], p,
                   q, PairPlace::make(i, j, false));
        }
      }
    } else if (!group) {
      // Entries of two leaves often come up after most of their elements
      // were merged: the live ones of B are found once.
      uint8_t live_b[kSpatialLeafSize];
      size_t n_live_b = 0;
      for (size_t j = 0; j < B.element_indices.size(); ++j) {
        if (!done[B.element_indices[j]]) live_b[n_live_b++] = static_cast<uint8_t>(j);
      }
      for (size_t i = 0; i < A.element_indices.size() && n_live_b > 0; ++i) {
        const size_t p = A.element_indices[i];
        if (done[p]) continue;
        for (size_t k = 0; k < n_live_b; ++k) {
          const size_t j = live_b[k];
          const size_t q = B.element_indices[j];
          const int64_t d = pair_dist<kFinite>(params.bboxes, params.areas, p, q);
          if (py_ids[p] <= py_ids[q]) {
            out.pair(d, py_ids[p], py_ids[q], p, q, PairPlace::make(i, j, false));
          } else {
            out.pair(d, py_ids[q], py_ids[p], q, p, PairPlace::make(i, j, true));
          }
        }
      }
    } else {
      if (!params.dynamic_tree.contains_elem(node_a, g) || done[g]) return;
      const bool newer_only = older_apart && (*older_apart)[g];
      for (size_t q : B.element_indices) {
        if (q == g || done[q]) continue;
        if (newer_only && q < g) {
          out.left_pair();
          continue;
        }
        out.pair(pair_dist<kFinite>(params.bboxes, params.areas, g, q), group_id, py_ids[q], g, q,
                 0);
      }
    }
    return;
  }

  BestEntry child;
  child.flags = entry.flags;
  child.group_idx = entry.group_idx;
  // A child entry of nodes x and y, x's stats first in the bound.
  auto emit = [&](size_t x, size_t y) {
    const NodeStats& sx = nodes[x].stats;
    const NodeStats& sy = nodes[y].stats;
    if (group) {
      child.id1 = group_id;
      child.id2 = sy.min_py_id;
    } else if (!initial_entry_ids(sx, sy, x == y, child.id1, child.id2)) {
      return;
    }
    child.dist = lower_bound_key<kFinite>(sx, sy);
    child.a = static_cast<uint32_t>(x);
    child.b = static_cast<uint32_t>(y);
    out.frontier(child);
  };

  const bool split_is_a = !A.is_leaf() && A.element_count() >= B.element_count();
  const SpatialNode& S = split_is_a ? A : B;
  const size_t other = split_is_a ? node_b : node_a;
  const size_t lc = *S.left_child;
  const size_t rc = *S.right_child;

  if (!group) {
    if (node_a == node_b) {
      emit(lc, lc);
      emit(rc, rc);
      emit(lc, rc);
    } else {
      emit(lc, other);
      emit(rc, other);
    }
  } else if (split_is_a) {
    // Only the child holding the group is followed.
    emit(params.dynamic_tree.contains_elem(lc, g) ? lc : rc, node_b);
  } else {
    emit(node_a, lc);
    emit(node_a, rc);
  }
}

// The grouping loop's expansions on pages of finite boxes, with the
// processor's fused multiply-add where it has one (same results).
#ifdef VOSTREL_GROUPING_X86
[[gnu::target("fma")]] void expand_finite_fma(const BestEntry& entry,
                                              const FrontierBestParams& params, Expansion& out,
                                              const std::vector<uint8_t>* older_apart) {
  expand_entry<true>(entry, params, out, older_apart);
}
#endif
void expand_finite(const BestEntry& entry, const FrontierBestParams& params, Expansion& out,
                   const std::vector<uint8_t>* older_apart) {
  expand_entry<true>(entry, params, out, older_apart);
}
void expand_any(const BestEntry& entry, const FrontierBestParams& params, Expansion& out,
                const std::vector<uint8_t>* older_apart) {
  expand_entry(entry, params, out, older_apart);
}

// Collects an expansion's results as entries, for the public entry point.
struct FoundList {
  std::vector<BestEntry>& found;
  void frontier(const BestEntry& f) { found.push_back(f); }
  void pair(int64_t dist, uint64_t id1, uint64_t id2, size_t e1, size_t e2, uint8_t) {
    found.push_back(BestEntry{GroupHeapEntry{false, dist, id1, id2, e1, e2}});
  }
  void left_pair() {}
};

}  // namespace

void expand_frontier_best(const FrontierEntry& entry, FrontierBestParams& params) {
  FoundList out{params.found};
  expand_entry(BestEntry{entry}, params, out);
}

// Splitting a group's entry.
//
// A new group g pairs with every live element through its GroupOther entry,
// whose bound comes from the stats of g's whole leaf and is loose, so the
// entry is walked down most of the tree. What must not change is which
// pairs leave the queue, in which order. Its pairs fall in two kinds:
//  - With an element q older than g. Every entry above such a pair, made at
//    any time, bounds nodes holding g and q; the bound grows as the stats
//    tighten (sides never negative, nothing NaN), so no such key exceeds
//    the bound of g's and q's own stats, and when that is below the pair's
//    key, from g's making on some entry above the pair or the pair itself
//    waits with a key no greater than the pair's: it leaves the queue when
//    its key comes up, whatever walk made it. Below holds when g's box holds
//    no live older element (g was merged after that test) and no box is thin
//    for its coordinates (kMinSideScale): the common box of g and q then
//    exceeds the bound by far more than rounding. These pairs come from an
//    entry of g's own (kOwnBox), bounded by g's box and skipping nodes with
//    nothing older or nothing live: far fewer nodes.
//  - With a newer element y. That pair is made when the walk of g's
//    GroupOther entry reaches y's leaf after y was added, so the walk is
//    kept as it is, its leaves making only these pairs. Until the next merge
//    the tree does not change and no newer element exists: its steps up to
//    then make nothing but further steps, and which steps are taken follows
//    from the keys alone (they grow downwards): those up to the greatest key
//    taken from the queues meanwhile. So the walk is done at that merge in
//    one pass without the queue, and only the entries it leaves are queued.
// Entries and pairs of that walk count towards `max_queued` as if queued,
// those of the own-box entry do not, so a run is cut where it was.

namespace {

// Every box finite and upright, with sides at least kMinSideScale of the
// largest coordinate, which stays in a range where products neither
// overflow nor lose precision.
constexpr double kMinSideScale = 0x1p-40;
bool boxes_allow_split(const std::vector<Box4>& bboxes) {
  double m = 0;
  for (const Box4& b : bboxes) {
    for (double c : b) {
      if (!std::isfinite(c)) return false;
      m = std::max(m, std::fabs(c));
    }
  }
  if (!(m >= 0x1p-300 && m <= 0x1p400)) return false;
  const double min_side = m * kMinSideScale;
  for (const Box4& b : bboxes) {
    if (!(b[2] - b[0] >= min_side && b[3] - b[1] >= min_side)) return false;
  }
  return true;
}

// Node index of the entries that pair a group with the older elements below
// node_b: their first node is the group itself.
constexpr uint32_t kOwnBox = 0x7FFFFFFF;

// The key of a pair or an entry, for the walk below.
struct EntryKey {
  int64_t dist;
  uint64_t id1;
  uint64_t id2;
  auto operator<=>(const EntryKey&) const = default;
};

constexpr uint32_t kNoStaticNode = 0xFFFFFFFF;

// What the walk below reads of the two children of an inner node of the
// growing tree, side by side: the walk visits many nodes per merge, and
// takes both children's bounds at once with paired operations.
struct alignas(64) WalkPair {
  double x0[2], y0[2], x1[2], y1[2];
  double min_w[2], min_h[2], max_area[2];
  uint32_t min_py_id[2];
  uint32_t child[2];  // the child's index, kLeafBit set for a leaf
};
static_assert(sizeof(WalkPair) == 128);
constexpr uint32_t kLeafBit = 0x80000000;

class WalkNodes {
 public:
  // Per inner node k, its children; nothing is kept for a leaf.
  const WalkPair& children(size_t k) const { return pairs_[k]; }
  void prefetch(size_t k) const {
    const char* at = reinterpret_cast<const char*>(&pairs_[k]);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
  }
  bool is_leaf(size_t k) const { return leaf_[k] != 0; }
  size_t size() const { return leaf_.size(); }
  size_t bytes_held() const { return pairs_.capacity() * sizeof(WalkPair) + leaf_.capacity(); }

  void sync_all(const DynamicSpatialTree& tree) {
    resize(tree.nodes.size());
    for (size_t k = 0; k < tree.nodes.size(); ++k) sync(tree, k);
  }
  // After an insertion: the nodes it added and the path above the new leaf.
  void sync_insert(const DynamicSpatialTree& tree, size_t nodes_before, size_t leaf) {
    resize(tree.nodes.size());
    for (size_t k = nodes_before; k < tree.nodes.size(); ++k) sync(tree, k);
    for (std::optional<size_t> k = leaf; k; k = tree.parents[*k]) sync(tree, *k);
  }

 private:
  void resize(size_t n) {
    pairs_.resize(n);
    leaf_.resize(n);
  }
  // Node k in its parent's pair, and its own children when it has some.
  void sync(const DynamicSpatialTree& tree, size_t k) {
    const SpatialNode& node = tree.nodes[k];
    leaf_[k] = node.is_leaf();
    if (!node.is_leaf()) {
      pairs_[k].child[0] = lane_child(tree, *node.left_child);
      pairs_[k].child[1] = lane_child(tree, *node.right_child);
    }
    if (!tree.parents[k]) return;
    const size_t p = *tree.parents[k];
    WalkPair& w = pairs_[p];
    const int lane = tree.nodes[p].left_child == k ? 0 : 1;
    const NodeStats& s = node.stats;
    w.x0[lane] = s.bbox[0];
    w.y0[lane] = s.bbox[1];
    w.x1[lane] = s.bbox[2];
    w.y1[lane] = s.bbox[3];
    w.min_w[lane] = s.min_w;
    w.min_h[lane] = s.min_h;
    w.max_area[lane] = s.max_area;
    w.min_py_id[lane] = static_cast<uint32_t>(s.min_py_id);
    w.child[lane] = lane_child(tree, k);
  }
  static uint32_t lane_child(const DynamicSpatialTree& tree, size_t c) {
    return static_cast<uint32_t>(c) | (tree.nodes[c].is_leaf() ? kLeafBit : 0);
  }
  std::vector<WalkPair> pairs_;
  std::vector<uint8_t> leaf_;
};

// The bound keys (lower_bound_key) of one node's stats with both children
// of a WalkPair; boxes must be finite. The paired operations are the scalar
// ones in the same order, so the keys are the same.
class WalkBounds {
 public:
  explicit WalkBounds(const NodeStats& a) : a_(a) {
#ifdef VOSTREL_GROUPING_X86
    x0_ = _mm_set1_pd(a.bbox[0]);
    y0_ = _mm_set1_pd(a.bbox[1]);
    x1_ = _mm_set1_pd(a.bbox[2]);
    y1_ = _mm_set1_pd(a.bbox[3]);
    min_w_ = _mm_set1_pd(a.min_w);
    min_h_ = _mm_set1_pd(a.min_h);
    max_area_ = _mm_set1_pd(a.max_area);
#endif
  }

  void keys(const WalkPair& p, int64_t* out) const {
#ifdef VOSTREL_GROUPING_X86
    const __m128d zero = _mm_setzero_pd();
    const __m128d gap_x =
        _mm_sub_pd(_mm_max_pd(x0_, _mm_load_pd(p.x0)), _mm_min_pd(x1_, _mm_load_pd(p.x1)));
    const __m128d gap_y =
        _mm_sub_pd(_mm_max_pd(y0_, _mm_load_pd(p.y0)), _mm_min_pd(y1_, _mm_load_pd(p.y1)));
    const __m128d w = _mm_add_pd(_mm_max_pd(gap_x, zero), _mm_max_pd(min_w_, _mm_load_pd(p.min_w)));
    const __m128d h = _mm_add_pd(_mm_max_pd(gap_y, zero), _mm_max_pd(min_h_, _mm_load_pd(p.min_h)));
    const __m128d b_area = _mm_load_pd(p.max_area);
    const __m128d v = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(w, h), max_area_), b_area);
    const __m128d floor = _mm_xor_pd(_mm_min_pd(max_area_, b_area), _mm_set1_pd(-0.0));
    alignas(16) double lb[2];
    _mm_store_pd(lb, _mm_max_pd(v, floor));
    out[0] = f64_total_key(lb[0]);
    out[1] = f64_total_key(lb[1]);
#else
    for (int lane = 0; lane < 2; ++lane) {
      NodeStats b;
      b.bbox = {p.x0[lane], p.y0[lane], p.x1[lane], p.y1[lane]};
      b.min_w = p.min_w[lane];
      b.min_h = p.min_h[lane];
      b.max_area = p.max_area[lane];
      out[lane] = lower_bound_key<true>(a_, b);
    }
#endif
  }

 private:
  const NodeStats& a_;
#ifdef VOSTREL_GROUPING_X86
  __m128d x0_, y0_, x1_, y1_, min_w_, min_h_, max_area_;
#endif
};

// An entry a walk leaves to the queue: its key and node.
struct WalkLeft {
  int64_t dist;
  uint32_t id2;
  uint32_t node;
};

// A group's GroupOther walk from its making to the next merge, done at that
// merge (see above).
struct DeferredWalk {
  bool active = false;
  size_t group = 0;
  uint32_t leaf = 0;  // the group's leaf, node_a of every entry
  int64_t root_dist = 0;
  uint64_t root_id2 = 0;
  // The greatest key taken from the queues since the group was made, its
  // own-box entries left out: the walk's entries up to it have been taken
  // (their keys only grow downwards). Usually the merged pair's, but a pair
  // made late, below its entry's bound, comes after greater keys.
  EntryKey reached{std::numeric_limits<int64_t>::min(), 0, 0};
  bool reached_refused = false;  // a refused pair was taken: everything else was

  void start(size_t g, size_t group_leaf, int64_t dist, uint64_t id2) {
    active = true;
    group = g;
    leaf = static_cast<uint32_t>(group_leaf);
    root_dist = dist;
    root_id2 = id2;
    reached = EntryKey{std::numeric_limits<int64_t>::min(), 0, 0};
    reached_refused = false;
  }
  void saw(const EntryKey& k) {
    if (k > reached) reached = k;
  }

  // Takes every entry of the walk with a key up to `until` (none: every
  // entry, as when a refused pair was taken), counting what its expansion
  // would queue; the entries left are queued when `keep`, in the order the
  // walk meets them. `a`: the stats of the group's leaf. `live`: per leaf of
  // the tree, its elements not merged yet. `stack` and `left` are room.
  void run(const WalkNodes& tree, const NodeStats& a, size_t root,
           const std::vector<uint32_t>& live, const std::optional<EntryKey>& until, bool keep,
           RunQueue& queue, std::vector<uint32_t>& stack, std::vector<WalkLeft>& left) const {
    const EntryKey last =
        until ? *until
              : EntryKey{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max(),
                         std::numeric_limits<uint64_t>::max()};
    // Every key here names the group first: (dist, group, id2) comes after
    // `last` when dist is greater, or equal with id2 above `tie`.
    int64_t tie = std::numeric_limits<int64_t>::max();
    if (group > last.id1) {
      tie = -1;
    } else if (group == last.id1 && last.id2 < uint64_t{1} << 62) {
      tie = static_cast<int64_t>(last.id2);
    }
    auto after = [&](int64_t dist, uint64_t id2) {
      return dist > last.dist || (dist == last.dist && static_cast<int64_t>(id2) > tie);
    };
    stack.resize(tree.size() + 1);
    left.resize(tree.size() + 1);
    size_t top = 0;
    size_t n_left = 0;
    size_t counted = 0;
    if (after(root_dist, root_id2)) {
      left[n_left++] =
          WalkLeft{root_dist, static_cast<uint32_t>(root_id2), static_cast<uint32_t>(root)};
    } else if (tree.is_leaf(root)) {
      counted += live[root] - (root == leaf ? 1 : 0);  // the group itself is live
    } else {
      stack[top++] = static_cast<uint32_t>(root);
    }
    const WalkBounds bounds(a);
    // Without branches on the keys: which child goes where is data the
    // processor cannot predict.
    auto visit = [&](const WalkPair& p, const int64_t* keys) {
      for (int lane = 0; lane < 2; ++lane) {
        const uint32_t node = p.child[lane] & ~kLeafBit;
        const bool is_leaf = p.child[lane] & kLeafBit;
        const bool is_after = after(keys[lane], p.min_py_id[lane]);
        left[n_left] = WalkLeft{keys[lane], p.min_py_id[lane], node};
        n_left += is_after;
        const size_t here = live[node] - (node == leaf ? 1 : 0);
        counted += (!is_after && is_leaf) ? here : 0;
        stack[top] = node;
        tree.prefetch(node);
        top += !is_after && !is_leaf;
      }
    };
    // Two nodes at a time where the stack holds them: which nodes come next
    // waits on each node's bounds, and two independent chains of that wait
    // overlap. The entries left and the count do not depend on the order.
    while (top > 0) {
      if (top >= 2) {
        const WalkPair& p0 = tree.children(stack[top - 1]);
        const WalkPair& p1 = tree.children(stack[top - 2]);
        top -= 2;
        counted += 4;
        int64_t keys0[2], keys1[2];
        bounds.keys(p0, keys0);
        bounds.keys(p1, keys1);
        visit(p0, keys0);
        visit(p1, keys1);
      } else {
        const WalkPair& p = tree.children(stack[--top]);
        counted += 2;
        int64_t keys[2];
        bounds.keys(p, keys);
        visit(p, keys);
      }
    }
    if (keep) {
      for (size_t i = 0; i < n_left; ++i) {
        QueueItem q;
        q.dist = left[i].dist;
        q.ids = queue_ids(group, left[i].id2, false);
        q.a = leaf;
        q.b = left[i].node | QueueItem::kGroup;
        queue.push_uncounted(q);
      }
    }
    queue.count(counted);
  }
};

}  // namespace

// The queues and per-element lists of a run, kept emptied for the next run
// when the caller holds a GroupingScratch.
struct GroupingScratch::State {
  std::vector<Box4> bboxes;
  std::vector<double> areas;
  std::vector<uint64_t> py_ids;
  std::vector<uint8_t> done;
  std::vector<SpatialElement> bbox_ids;
  // The static tree's leaves, flat: a run of two leaves keeps only positions.
  std::vector<uint32_t> leaf_elems;
  RunQueue queue{done, bboxes, areas, leaf_elems};
  // Refused pairs sort after every other entry, so they wait in a queue of
  // their own until the first one runs dry.
  BestQueue refused{done};
  // Per element: a group whose pairs with older elements have an entry of
  // their own.
  std::vector<uint8_t> older_apart;
  std::vector<uint32_t> walk_stack;
  std::vector<WalkLeft> walk_left;
  std::vector<uint32_t> node_live;  // per node of the growing tree: elements not merged below it
  std::vector<uint32_t> static_parent;
  std::vector<uint32_t> static_live;
  std::vector<uint32_t> static_leaves;
  std::vector<uint32_t> static_leaf_of;
  WalkNodes walk_nodes;
  LiveSet live_set;

  // Empties everything for a run over n input elements, reserving room for
  // every element the run can make (n - 1 groups), so no list grows during it.
  void reset(size_t n) {
    const size_t max_elements = n + (n - 1);
    bboxes.clear();
    areas.clear();
    py_ids.clear();
    done.clear();
    bbox_ids.clear();
    leaf_elems.clear();
    bboxes.reserve(max_elements);
    areas.reserve(max_elements);
    py_ids.reserve(max_elements);
    done.reserve(max_elements);
    bbox_ids.reserve(max_elements);
    older_apart.assign(max_elements, 0);
    live_set.reset(max_elements);
    queue.reset(max_elements);
    refused.reset(max_elements);
  }

  size_t bytes_held() const {
    return sizeof(State) + bboxes.capacity() * sizeof(Box4) +
           areas.capacity() * sizeof(double) + py_ids.capacity() * sizeof(uint64_t) +
           done.capacity() + bbox_ids.capacity() * sizeof(SpatialElement) +
           leaf_elems.capacity() * sizeof(uint32_t) + queue.bytes_held() + refused.bytes_held() +
           older_apart.capacity() + walk_stack.capacity() * sizeof(uint32_t) +
           walk_left.capacity() * sizeof(WalkLeft) + node_live.capacity() * sizeof(uint32_t) +
           live_set.bytes_held() + walk_nodes.bytes_held() +
           (static_parent.capacity() + static_live.capacity() + static_leaves.capacity() +
            static_leaf_of.capacity()) *
               sizeof(uint32_t);
  }
};

GroupingScratch::GroupingScratch() = default;
GroupingScratch::~GroupingScratch() = default;
GroupingScratch::GroupingScratch(GroupingScratch&&) noexcept = default;
GroupingScratch& GroupingScratch::operator=(GroupingScratch&&) noexcept = default;

size_t GroupingScratch::bytes_held() const { return state_ ? state_->bytes_held() : 0; }

namespace {

// One grouping run. With `prune`, an entry of the static tree whose nodes
// hold no live pair any more is dropped when it comes up, instead of being
// walked down to its leaves: on pages of many boxes most of them come up
// long after their boxes were merged. Likewise a new group's walk is not
// done when the group is merged at the next merge. Such a walk makes no
// pair, but what it would queue counts towards `max_queued`; only a bound of
// that is kept. If the count with that bound reaches the limit, where the
// run stops is not known: `certain` is then set false, and the run must be
// done again without pruning.
std::vector<GroupingMerge> search_merges(const std::vector<Box4>& boxes, size_t max_queued,
                                         GroupingScratch* scratch, size_t measure_all_live,
                                         bool prune, bool& certain) {
  std::vector<GroupingMerge> merges;
  const size_t n = boxes.size();
  if (n == 0) return merges;
  // Queue entries hold element and node indices in 31 bits (the dynamic tree
  // has at most about four nodes per box).
  if (n > (size_t{1} << 28)) throw std::length_error("too many text boxes to group");
  merges.reserve(n - 1);

  std::unique_ptr<GroupingScratch::State> own;
  std::unique_ptr<GroupingScratch::State>* holder = scratch ? &scratch->state() : &own;
  if (!*holder) *holder = std::make_unique<GroupingScratch::State>();
  GroupingScratch::State& st = **holder;
  st.reset(n);
  auto& bboxes = st.bboxes;
  auto& areas = st.areas;
  auto& py_ids = st.py_ids;
  auto& done = st.done;
  auto& bbox_ids = st.bbox_ids;

  for (size_t i = 0; i < n; ++i) {
    bboxes.push_back(boxes[i]);
    areas.push_back(bbox_area(bboxes[i]));
    py_ids.push_back(i);
    bbox_ids.emplace_back(bboxes[i], i);
  }
  uint64_t next_py_id = n;

  // The blocking test: on pages of few boxes a scan of the live elements,
  // otherwise a plane of them.
  const bool use_plane = n > kScanLiveUpTo;
  Plane<PlaneElem> plane;
  if (use_plane) {
    std::vector<PlaneElem> initial;
    initial.reserve(n);
    for (size_t i = 0; i < n; ++i) initial.push_back(PlaneElem{bboxes[i], i});
    plane.extend(initial);
  }

  auto [initial_nodes, root_idx] = SpatialNode::build(bbox_ids);
  DynamicSpatialTree dynamic_tree = DynamicSpatialTree::from_static(initial_nodes, root_idx, n);
  WalkNodes& walk_nodes = st.walk_nodes;
  walk_nodes.sync_all(dynamic_tree);
  std::vector<uint32_t>& node_live = st.node_live;
  node_live.assign(dynamic_tree.nodes.size(), 0);
  for (size_t k = 0; k < dynamic_tree.nodes.size(); ++k) {
    node_live[k] = static_cast<uint32_t>(dynamic_tree.nodes[k].count);
  }
  // An element below `from` was merged (-1) or added (+1).
  auto count_live = [&](size_t from, int change) {
    for (std::optional<size_t> k = from; k; k = dynamic_tree.parents[*k]) {
      node_live[*k] = static_cast<uint32_t>(static_cast<int64_t>(node_live[*k]) + change);
    }
  };

  done.assign(n, 0);
  LiveSet& live_set = st.live_set;
  for (size_t i = 0; i < n; ++i) live_set.add(i, bboxes[i], areas[i]);
  std::vector<uint32_t>& leaf_elems = st.leaf_elems;
  leaf_elems.assign(initial_nodes.size() * kSpatialLeafSize, 0);
  for (size_t k = 0; k < initial_nodes.size(); ++k) {
    const std::vector<size_t>& in_leaf = initial_nodes[k].element_indices;
    for (size_t i = 0; i < in_leaf.size(); ++i) {
      leaf_elems[k * kSpatialLeafSize + i] = static_cast<uint32_t>(in_leaf[i]);
    }
  }
  // Per static node: its parent, the input boxes below it not merged yet,
  // and its leaves; per input box, its static leaf.
  std::vector<uint32_t>& static_parent = st.static_parent;
  std::vector<uint32_t>& static_live = st.static_live;
  std::vector<uint32_t>& static_leaves = st.static_leaves;
  std::vector<uint32_t>& static_leaf_of = st.static_leaf_of;
  if (prune) {
    const size_t nodes = initial_nodes.size();
    static_parent.assign(nodes, kNoStaticNode);
    static_live.assign(nodes, 0);
    static_leaves.assign(nodes, 0);
    static_leaf_of.assign(n, 0);
    // Children come after their parent.
    for (size_t k = nodes; k-- > 0;) {
      const SpatialNode& node = initial_nodes[k];
      static_live[k] = static_cast<uint32_t>(node.count);
      if (node.is_leaf()) {
        static_leaves[k] = 1;
        for (size_t e : node.element_indices) static_leaf_of[e] = static_cast<uint32_t>(k);
      } else {
        static_parent[*node.left_child] = static_cast<uint32_t>(k);
        static_parent[*node.right_child] = static_cast<uint32_t>(k);
        static_leaves[k] = static_leaves[*node.left_child] + static_leaves[*node.right_child];
      }
    }
  }
  // What the dropped entries would still have queued, at most.
  size_t unseen = 0;
  // Whether the count has passed the limit; when pruned entries may have
  // been needed to tell, the run is not certain.
  auto over_limit = [&](size_t queued) {
    if (queued <= max_queued) return false;
    if (queued - unseen <= max_queued) certain = false;
    return true;
  };

  RunQueue& queue = st.queue;
  BestQueue& refused = st.refused;
  {
    const NodeStats& rs = initial_nodes[root_idx].stats;
    if (auto f = FrontierEntry::new_initial(calc_dist_lower_bound(rs, rs), rs, rs, root_idx,
                                            root_idx)) {
      queue.push_frontier(BestEntry{*f});
    }
  }
  std::vector<BestEntry> unused;
  const FrontierBestParams params{initial_nodes, dynamic_tree, bboxes, areas, py_ids, done, unused};
  // One per run: its pair buffer is too large to set up per expansion.
  auto expansion_store = std::make_unique<Expansion>();
  Expansion& expansion = *expansion_store;
  // Once one element is left nothing can merge any more: what would still
  // come out of the queues is stale.
  size_t live = n;
  const bool split_groups = boxes_allow_split(bboxes);
  auto expand = split_groups ? expand_finite : expand_any;
#ifdef VOSTREL_GROUPING_X86
  if (split_groups && kHaveFma) expand = expand_finite_fma;
#endif
  DeferredWalk deferred;

  CancelPoll poll;
  while (live > 1 && !over_limit(queue.pushed() + refused.pushed() + unseen)) {
    if (poll.stop()) break;
    GroupHeapEntry best;
    if (!queue.empty()) {
      if (!queue.top().is_run()) {
        const BestEntry top = queue.top_frontier();
        if (deferred.active && top.a != kOwnBox) deferred.saw({top.dist, top.id1, top.id2});
        // A merged group pairs with nothing any more, whatever lies below its
        // entry: drop the entry instead of walking it down to the leaves.
        if ((top.flags & BestEntry::kGroupOther) && done[top.group_idx]) {
          queue.pop_top();
          continue;
        }
        if (prune && !(top.flags & BestEntry::kDynamic)) {
          // Its walk would split down to every pair of the two nodes' leaves
          // (of one node's, for a node with itself), queueing at most twice
          // as many entries.
          const size_t a = top.a;
          const size_t b = top.b;
          if (a == b ? static_live[a] < 2 : static_live[a] == 0 || static_live[b] == 0) {
            const size_t la = static_leaves[a];
            unseen += a == b ? la * (la + 1) : 2 * la * static_leaves[b];
            queue.pop_top();
            continue;
          }
        }
        expansion.clear();
        if (top.a == kOwnBox) {
          // A group with the older elements below node_b, bounded by its own box.
          const size_t g = top.group_idx;
          const SpatialNode& b = dynamic_tree.nodes[top.b];
          if (b.is_leaf()) {
            for (size_t q : b.element_indices) {
              if (q < g && !done[q])
                expansion.pair(pair_dist<true>(bboxes, areas, g, q), g, q, g, q, 0);
            }
            queue.expanded_pairs(expansion.pairs, expansion.n_pairs, 0);
          } else {
            const NodeStats own = NodeStats::from_bbox_and_id(bboxes[g], g);
            for (const size_t c : {*b.left_child, *b.right_child}) {
              const NodeStats& cs = dynamic_tree.nodes[c].stats;
              // Nothing older below, or nothing left to pair with.
              if (cs.min_py_id >= g || node_live[c] == 0) continue;
              QueueItem& q = expansion.frontiers[expansion.n_frontiers++];
              q.dist = lower_bound_key<true>(own, cs);
              q.ids = queue_ids(g, cs.min_py_id, false);
              q.a = kOwnBox;
              q.b = static_cast<uint32_t>(c) | QueueItem::kGroup;
            }
            queue.expanded_frontiers(expansion.frontiers, expansion.n_frontiers, 0);
          }
          continue;
        }
        expand(top, params, expansion, &st.older_apart);
        // One expansion makes either frontier entries or the pairs of two leaves.
        const size_t counted = expansion.n_frontiers + expansion.n_pairs + expansion.n_uncounted;
        if (expansion.n_pairs > 0) {
          queue.expanded_pairs(expansion.pairs, expansion.n_pairs, counted);
        } else {
          queue.expanded_frontiers(expansion.frontiers, expansion.n_frontiers, counted);
        }
        continue;
      }
      const PairRec p = queue.pop_pair();
      best = GroupHeapEntry{false, p.dist, p.e1, p.e2, p.e1, p.e2};
      if (deferred.active) deferred.saw({p.dist, p.e1, p.e2});
    } else if (!refused.empty()) {
      best = refused.pop().pair();
      deferred.reached_refused = true;
    } else {
      break;
    }
    const size_t e1 = best.elem1_idx;
    const size_t e2 = best.elem2_idx;
    if (done[e1] || done[e2]) continue;  // stale
    if (!best.skip_isany) {
      const Box4 u = bbox_union(bboxes[e1], bboxes[e2]);
      bool has_between;
      if (use_plane) {
        has_between = plane.any_with_indices(u, [&](const PlaneElem& it) {
          return it.idx != e1 && it.idx != e2 && !done[it.idx];
        });
      } else {
        has_between = live_set.any_overlap(u, e1, e2);
      }
      if (has_between) {
        best.skip_isany = true;
        refused.push(BestEntry{best});
        continue;
      }
    }

    // The last group's walk up to this pair; a merged group's entries are
    // dropped, so only counted.
    if (deferred.active) {
      const bool keep = e1 != deferred.group && e2 != deferred.group;
      // The walk of a group merged now would only be counted: a bound of its
      // count stands in for it (two per inner node, each live element once)
      // while the count stays below half the limit, so that the bounds do not
      // bring a run far below the limit to be done again.
      const size_t bound = 2 * walk_nodes.size() + live;
      if (!keep && prune && queue.pushed() + refused.pushed() + unseen + bound <= max_queued / 2) {
        unseen += bound;
      } else {
        std::optional<EntryKey> until;
        if (!deferred.reached_refused) until = deferred.reached;
        deferred.run(walk_nodes, dynamic_tree.nodes[deferred.leaf].stats, dynamic_tree.root,
                     node_live, until, keep, queue, st.walk_stack, st.walk_left);
      }
      deferred.active = false;
      if (over_limit(queue.pushed() + refused.pushed() + unseen)) break;
    }

    done[e1] = 1;
    done[e2] = 1;
    if (prune) {
      for (const size_t e : {e1, e2}) {
        if (e >= n) continue;
        for (uint32_t k = static_leaf_of[e]; k != kNoStaticNode; k = static_parent[k]) {
          --static_live[k];
        }
      }
    }
    count_live(dynamic_tree.elem_leaf[e1], -1);
    count_live(dynamic_tree.elem_leaf[e2], -1);
    --live;
    live_set.remove(e1);
    live_set.remove(e2);
    // Merged elements leave the plane: the blocking test skips them anyway,
    // and groups merged long ago would still be visited there.
    if (use_plane) {
      plane.remove_by_id(e1);
      plane.remove_by_id(e2);
    }
    refused.note_done(e1);
    refused.note_done(e2);
    queue.note_merged(e1);
    queue.note_merged(e2);
    merges.push_back(GroupingMerge{static_cast<uint32_t>(e1), static_cast<uint32_t>(e2)});

    const size_t new_idx = bboxes.size();
    const uint64_t new_py_id = next_py_id;
    const Box4 new_bbox = bbox_union(bboxes[e1], bboxes[e2]);
    const double new_area = bbox_area(new_bbox);
    if (use_plane) plane.add(PlaneElem{new_bbox, new_idx});
    bboxes.push_back(new_bbox);
    areas.push_back(new_area);
    py_ids.push_back(new_py_id);
    done.push_back(0);
    bbox_ids.emplace_back(new_bbox, new_py_id);
    const size_t nodes_before = dynamic_tree.nodes.size();
    const size_t group_leaf = dynamic_tree.insert(new_idx, new_bbox, new_py_id, bbox_ids);
    walk_nodes.sync_insert(dynamic_tree, nodes_before, group_leaf);
    if (dynamic_tree.nodes.size() == nodes_before) {
      count_live(group_leaf, 1);
    } else {  // the leaf was split in two new ones, the group's and its sibling
      node_live.resize(dynamic_tree.nodes.size(), 0);
      for (size_t k = nodes_before; k < dynamic_tree.nodes.size(); ++k) {
        uint32_t c = 0;
        for (size_t e : dynamic_tree.nodes[k].element_indices) c += !done[e];
        node_live[k] = c;
      }
      count_live(*dynamic_tree.parents[group_leaf], 1);
    }
    const NodeStats group_stats = dynamic_tree.nodes[group_leaf].stats;
    const NodeStats root_stats = dynamic_tree.nodes[dynamic_tree.root].stats;
    const int64_t root_lb = calc_dist_lower_bound(group_stats, root_stats);
    if (split_groups && !best.skip_isany && live_set.size() <= measure_all_live) {
      // Few elements left: the group's pairs with all of them are measured now.
      st.older_apart[new_idx] = 1;
      queue.push_own_run(static_cast<uint32_t>(new_idx), live_set);
      queue.count(1);  // the GroupOther entry, walked at the next merge
      deferred.start(new_idx, group_leaf, root_lb, root_stats.min_py_id);
    } else if (split_groups && !best.skip_isany) {
      st.older_apart[new_idx] = 1;
      QueueItem own;
      own.dist =
          calc_dist_lower_bound(NodeStats::from_bbox_and_id(new_bbox, new_py_id), root_stats);
      own.ids = queue_ids(new_py_id, root_stats.min_py_id, false);
      own.a = kOwnBox;
      own.b = static_cast<uint32_t>(dynamic_tree.root) | QueueItem::kGroup;
      queue.push_uncounted(own);
      queue.count(1);  // the GroupOther entry, walked at the next merge
      deferred.start(new_idx, group_leaf, root_lb, root_stats.min_py_id);
    } else {
      queue.push_frontier(BestEntry{FrontierEntry::new_group_other(
          root_lb, new_py_id, new_idx, root_stats, group_leaf, dynamic_tree.root)});
    }
    live_set.add(new_idx, new_bbox, new_area);
    ++next_py_id;
  }

  // A page of very many boxes leaves large queues: they go, not kept.
  if (scratch && (st.bytes_held() > GroupingScratch::kMaxKeptBytes || queue.heap_mapped())) {
    scratch->state().reset();
  }
  return merges;
}

}  // namespace

std::vector<GroupingMerge> grouping_merges(const std::vector<Box4>& boxes, size_t max_queued,
                                           GroupingScratch* scratch, size_t measure_all_live) {
  bool certain = true;
  std::vector<GroupingMerge> merges =
      search_merges(boxes, max_queued, scratch, measure_all_live, true, certain);
  if (certain) return merges;
  return search_merges(boxes, max_queued, scratch, measure_all_live, false, certain);
}

std::vector<LTTextGroup> group_textboxes_exact_impl(std::vector<TextGroupElement> elements,
                                                    size_t max_queued, GroupingScratch* scratch,
                                                    size_t measure_all_live) {
  std::vector<LTTextGroup> result;
  const size_t n = elements.size();
  if (n == 0) return result;
  std::vector<Box4> boxes;
  boxes.reserve(n);
  for (const TextGroupElement& e : elements) boxes.push_back(box_of(e).bbox());
  const std::vector<GroupingMerge> merges =
      grouping_merges(boxes, max_queued, scratch, measure_all_live);
  std::vector<Box4>().swap(boxes);

  std::vector<std::optional<TextGroupElement>> slots;
  slots.reserve(n + merges.size());
  for (TextGroupElement& e : elements) slots.emplace_back(std::move(e));
  std::vector<TextGroupElement>().swap(elements);
  for (const GroupingMerge& m : merges) {
    if (!slots[m.e1]) throw std::logic_error("missing elem1");
    TextGroupElement left = std::move(*slots[m.e1]);
    slots[m.e1].reset();
    if (!slots[m.e2]) throw std::logic_error("missing elem2");
    TextGroupElement right = std::move(*slots[m.e2]);
    slots[m.e2].reset();
    const bool vertical = is_vertical(left) || is_vertical(right);
    std::vector<TextGroupElement> members;
    members.reserve(2);
    members.push_back(std::move(left));
    members.push_back(std::move(right));
    slots.emplace_back(TextGroupElement(
        Owned<LTTextGroup>(LTTextGroup::create(std::move(members), vertical))));
  }
  // What is left unmerged, in the order made: merged elements' slots are empty.
  for (std::optional<TextGroupElement>& slot : slots) {
    if (!slot) continue;
    if (auto* g = std::get_if<Owned<LTTextGroup>>(&*slot)) {
      result.push_back(std::move(**g));
    } else {
      std::vector<TextGroupElement> one;
      one.push_back(std::move(*slot));
      result.push_back(LTTextGroup::create(std::move(one), false));
    }
  }
  return result;
}

std::vector<LTTextGroup> group_textboxes_exact_owned(const LAParams&,
                                                     std::vector<TextBoxType> boxes,
                                                     GroupingScratch* scratch) {
  std::vector<TextGroupElement> elements;
  elements.reserve(boxes.size());
  for (auto& b : boxes) elements.emplace_back(std::move(b));
  std::vector<TextBoxType>().swap(boxes);  // moved from
  return group_textboxes_exact_impl(std::move(elements), kMaxQueuedGroupingEntries, scratch);
}

}  // namespace vostrel
