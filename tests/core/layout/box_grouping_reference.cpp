#include "layout/box_grouping_reference.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "utils/plane.h"

namespace vostrel::testing {

namespace {

// A 4-ary heap: half the depth of a binary heap, and the four children of a
// node share cache lines. The heap can hold millions of entries.
constexpr size_t kArity = 4;

void sift_up(std::vector<BestEntry>& heap, size_t i) {
  const BestEntryLater later;
  const BestEntry e = heap[i];
  while (i > 0) {
    const size_t parent = (i - 1) / kArity;
    if (!later(heap[parent], e)) break;
    heap[i] = heap[parent];
    i = parent;
  }
  heap[i] = e;
}

void sift_down(std::vector<BestEntry>& heap, size_t i) {
  const BestEntryLater later;
  const BestEntry e = heap[i];
  const size_t n = heap.size();
  for (;;) {
    const size_t first = i * kArity + 1;
    if (first >= n) break;
    size_t best = first;
    const size_t stop = std::min(first + kArity, n);
    for (size_t c = first + 1; c < stop; ++c) {
      if (later(heap[best], heap[c])) best = c;
    }
    if (!later(e, heap[best])) break;
    heap[i] = heap[best];
    i = best;
  }
  heap[i] = e;
}

void make_heap(std::vector<BestEntry>& heap) {
  if (heap.size() < 2) return;
  for (size_t i = (heap.size() - 2) / kArity + 1; i-- > 0;) sift_down(heap, i);
}

// Pages whose boxes block one another (a form drawn many times at one place)
// give every pair the same distance, so n^2 pair entries pass through the
// heap and most of them name an element merged since. Entries are taken in
// batches (heapified at once when many arrive between two pops), and once
// about half of them are stale a sweep drops them, instead of popping each.
// Only the order of equal keys can change, and equal keys name the same pair.
class BestQueue {
 public:
  BestQueue(const std::vector<uint8_t>& done, size_t max_elements)
      : done_(done), refs_(max_elements, 0) {}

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

}  // namespace

std::vector<LTTextGroup> reference_group_textboxes(std::vector<TextGroupElement> elements, size_t max_queued,
                                                   bool drop_merged_groups) {
  std::vector<LTTextGroup> result;
  const size_t n = elements.size();
  if (n == 0) return result;
  // Heap entries hold element and node indices in 32 bits.
  if (n > (size_t{1} << 30)) throw std::length_error("too many text boxes to group");
  const size_t reserve_extra = n - 1;

  std::vector<std::optional<TextGroupElement>> slots;
  std::vector<Box4> bboxes;
  std::vector<double> areas;
  std::vector<uint64_t> py_ids;
  std::vector<uint8_t> done;
  std::vector<SpatialElement> bbox_ids;
  slots.reserve(n + reserve_extra);
  bboxes.reserve(n + reserve_extra);
  areas.reserve(n + reserve_extra);
  py_ids.reserve(n + reserve_extra);
  done.reserve(n + reserve_extra);
  bbox_ids.reserve(n + reserve_extra);

  for (size_t i = 0; i < n; ++i) {
    bboxes.push_back(box_of(elements[i]).bbox());
    slots.emplace_back(std::move(elements[i]));
    areas.push_back(bbox_area(bboxes[i]));
    py_ids.push_back(i);
    bbox_ids.emplace_back(bboxes[i], i);
  }
  elements.clear();
  uint64_t next_py_id = n;

  Plane<PlaneElem> plane;
  {
    std::vector<PlaneElem> initial;
    initial.reserve(n);
    for (size_t i = 0; i < n; ++i) initial.push_back(PlaneElem{bboxes[i], i});
    plane.extend(initial);
  }

  auto [initial_nodes, root_idx] = SpatialNode::build(bbox_ids);
  DynamicSpatialTree dynamic_tree = DynamicSpatialTree::build(bbox_ids);

  done.assign(n, 0);
  // Refused pairs sort after every other entry, so they wait in a queue of
  // their own until the first one runs dry.
  BestQueue queue(done, n + reserve_extra);
  BestQueue refused(done, n + reserve_extra);
  {
    const NodeStats& rs = initial_nodes[root_idx].stats;
    if (auto f = FrontierEntry::new_initial(calc_dist_lower_bound(rs, rs), rs, rs, root_idx,
                                            root_idx)) {
      queue.push(BestEntry{*f});
    }
  }
  std::vector<BestEntry> found;

  while (queue.pushed() + refused.pushed() <= max_queued) {
    BestQueue* next = !queue.empty() ? &queue : !refused.empty() ? &refused : nullptr;
    if (!next) break;
    BestEntry top = next->pop();
    if (top.is_frontier()) {
      if (drop_merged_groups && (top.flags & BestEntry::kGroupOther) && done[top.group_idx]) {
        continue;
      }
      FrontierBestParams params{initial_nodes, dynamic_tree, bboxes, areas, py_ids, done, found};
      expand_frontier_best(top.frontier(), params);
      for (const BestEntry& e : found) queue.push(e);
      found.clear();
      continue;
    }
    GroupHeapEntry best = top.pair();
    const size_t e1 = best.elem1_idx;
    const size_t e2 = best.elem2_idx;
    if (done[e1] || done[e2]) continue;  // stale
    if (!best.skip_isany) {
      const Box4 u = bbox_union(bboxes[e1], bboxes[e2]);
      const bool has_between = plane.any_with_indices(u, [&](const PlaneElem& it) {
        return it.idx != e1 && it.idx != e2 && !done[it.idx];
      });
      if (has_between) {
        best.skip_isany = true;
        refused.push(BestEntry{best});
        continue;
      }
    }

    done[e1] = 1;
    done[e2] = 1;
    for (BestQueue* q : {&queue, &refused}) {
      q->note_done(e1);
      q->note_done(e2);
    }
    if (!slots[e1]) throw std::logic_error("missing elem1");
    TextGroupElement left = std::move(*slots[e1]);
    slots[e1].reset();
    if (!slots[e2]) throw std::logic_error("missing elem2");
    TextGroupElement right = std::move(*slots[e2]);
    slots[e2].reset();
    const bool vertical = is_vertical(left) || is_vertical(right);
    std::vector<TextGroupElement> members;
    members.reserve(2);
    members.push_back(std::move(left));
    members.push_back(std::move(right));
    LTTextGroup group = LTTextGroup::create(std::move(members), vertical);

    const size_t new_idx = slots.size();
    const uint64_t new_py_id = next_py_id;
    const Box4 new_bbox = bbox_union(bboxes[e1], bboxes[e2]);
    const double new_area = bbox_area(new_bbox);
    plane.add(PlaneElem{new_bbox, new_idx});
    slots.emplace_back(TextGroupElement(Owned<LTTextGroup>(std::move(group))));
    bboxes.push_back(new_bbox);
    areas.push_back(new_area);
    py_ids.push_back(new_py_id);
    done.push_back(0);
    bbox_ids.emplace_back(new_bbox, new_py_id);
    const size_t group_leaf = dynamic_tree.insert(new_idx, new_bbox, new_py_id, bbox_ids);
    const NodeStats group_stats = dynamic_tree.nodes[group_leaf].stats;
    const NodeStats root_stats = dynamic_tree.nodes[dynamic_tree.root].stats;
    queue.push(BestEntry{FrontierEntry::new_group_other(
        calc_dist_lower_bound(group_stats, root_stats), new_py_id, new_idx, root_stats,
        group_leaf, dynamic_tree.root)});
    ++next_py_id;
  }

  for (size_t i = 0; i < slots.size(); ++i) {
    if (done[i] || !slots[i]) continue;
    TextGroupElement& e = *slots[i];
    if (auto* g = std::get_if<Owned<LTTextGroup>>(&e)) {
      result.push_back(std::move(**g));
    } else {
      std::vector<TextGroupElement> one;
      one.push_back(std::move(e));
      result.push_back(LTTextGroup::create(std::move(one), false));
    }
  }
  return result;
}

}  // namespace vostrel::testing
