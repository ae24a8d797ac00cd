// A painted path as its operators and their points, in a single immutable
// block that copies share: one pointer in the item that carries it and one
// allocation per path (a list of operators, each with its own list of
// points, took one per operator). Every painted segment of a page carries
// one, from the page device to the laid-out item.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "utils/shared_rep.h"

namespace vostrel {

class PackedPath {
  struct Rep;

 public:
  using Point = std::array<double, 2>;
  // One operator as a list: its letter and its points.
  using ListOp = std::pair<char, std::vector<Point>>;

  // One operator as read from the block.
  struct Op {
    char command;
    std::span<const Point> points;
  };

  class Iterator {
   public:
    Iterator(const PackedPath* path, size_t i) : path_(path), i_(i) {}
    Op operator*() const { return (*path_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const PackedPath* path_;
    size_t i_;
  };

  // Fills a block whose counts are known first: `ops` operators holding
  // `points` points in all. Operators and points beyond those counts are
  // dropped.
  class Builder {
   public:
    Builder(size_t ops, size_t points) {
      // Counts are held in 32 bits; a path that long could not be in memory
      // as a list of points either.
      ops = std::min<size_t>(ops, UINT32_MAX);
      points = std::min<size_t>(points, UINT32_MAX);
      void* raw = ::operator new(Rep::points_offset(ops) + points * sizeof(Point));
      rep_ = new (raw) Rep{{1}, static_cast<uint32_t>(ops), static_cast<uint32_t>(points)};
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder() {
      if (rep_ != nullptr) Rep::destroy(rep_);
    }

    // Starts the next operator; its points follow with add_point.
    void add_op(char command) {
      if (ops_ == rep_->ops) {
        full_ = true;
        return;
      }
      rep_->commands()[ops_] = command;
      rep_->ends()[ops_] = points_;
      ++ops_;
      full_ = false;
    }
    void add_point(const Point& p) {
      if (full_ || ops_ == 0 || points_ == rep_->npoints) return;
      rep_->points()[points_++] = p;
      rep_->ends()[ops_ - 1] = points_;
    }
    // The block, its counts cut to what was added.
    PackedPath finish() {
      if (ops_ != rep_->ops) {
        // Fewer operators: the letters and the points move down to where
        // that count places them.
        char* base = reinterpret_cast<char*>(rep_);
        const size_t old_points = Rep::points_offset(rep_->ops);
        const size_t old_commands = sizeof(Rep) + rep_->ops * sizeof(uint32_t);
        std::memmove(base + sizeof(Rep) + ops_ * sizeof(uint32_t), base + old_commands, ops_);
        std::memmove(base + Rep::points_offset(ops_), base + old_points, points_ * sizeof(Point));
      }
      rep_->ops = ops_;
      rep_->npoints = points_;
      PackedPath out;
      out.rep_ = SharedRep<Rep>(rep_);
      rep_ = nullptr;
      return out;
    }

   private:
    Rep* rep_ = nullptr;
    uint32_t ops_ = 0;
    uint32_t points_ = 0;
    bool full_ = false;
  };

  PackedPath() = default;
  PackedPath(std::nullopt_t) {}
  PackedPath(const std::vector<ListOp>& ops) { assign(ops); }
  PackedPath(const std::optional<std::vector<ListOp>>& ops) {
    if (ops) assign(*ops);
  }

  bool has_value() const { return static_cast<bool>(rep_); }
  explicit operator bool() const { return static_cast<bool>(rep_); }
  void reset() { rep_.reset(); }

  // Number of operators (none when absent).
  size_t size() const { return rep_ ? rep_->ops : 0; }
  bool empty() const { return size() == 0; }
  // Operator `i` (< size()).
  Op operator[](size_t i) const {
    const uint32_t* ends = rep_->ends();
    const uint32_t start = i == 0 ? 0 : ends[i - 1];
    return {rep_->commands()[i], {rep_->points() + start, ends[i] - start}};
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  // The points of every operator, in order.
  std::span<const Point> all_points() const {
    if (!rep_) return {};
    return {rep_->points(), rep_->npoints};
  }

  // Optional-like access: `p->size()`, `*p`.
  const PackedPath* operator->() const { return this; }
  const PackedPath& operator*() const { return *this; }

  std::vector<ListOp> to_vector() const {
    std::vector<ListOp> out;
    out.reserve(size());
    for (Op op : *this) {
      out.emplace_back(op.command, std::vector<Point>(op.points.begin(), op.points.end()));
    }
    return out;
  }
  std::optional<std::vector<ListOp>> to_optional() const {
    if (!rep_) return std::nullopt;
    return to_vector();
  }

  friend bool operator==(const PackedPath& a, const PackedPath& b) {
    if (a.has_value() != b.has_value()) return false;
    if (a.rep_.get() == b.rep_.get()) return true;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  // Equal to a list when present with the same operators.
  friend bool operator==(const PackedPath& a, const std::vector<ListOp>& b) {
    if (!a.has_value() || a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (!same(a[i], {b[i].first, b[i].second})) return false;
    }
    return true;
  }
  friend bool operator==(const PackedPath& a, const std::optional<std::vector<ListOp>>& b) {
    if (!b) return !a.has_value();
    return a == *b;
  }
  friend bool operator==(const PackedPath& a, std::nullopt_t) { return !a.has_value(); }

 private:
  // Each operator's end among the points, then the letters, then (aligned)
  // the points of every operator: the short parts fill the header's padding,
  // which keeps a two-point path within the allocator's 64-byte chunk.
  struct Rep {
    std::atomic<uint32_t> refs;
    uint32_t ops;
    uint32_t npoints;
    uint32_t* ends() { return reinterpret_cast<uint32_t*>(this + 1); }
    char* commands() { return reinterpret_cast<char*>(ends() + ops); }
    Point* points() {
      return reinterpret_cast<Point*>(reinterpret_cast<char*>(this) + points_offset(ops));
    }
    static size_t points_offset(size_t ops) {
      const size_t end = sizeof(Rep) + ops * sizeof(uint32_t) + ops;
      return (end + alignof(Point) - 1) / alignof(Point) * alignof(Point);
    }
    static void destroy(Rep* r) {
      r->~Rep();
      ::operator delete(static_cast<void*>(r));
    }
  };

  static bool same(const Op& a, const Op& b) {
    return a.command == b.command &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end());
  }

  void assign(const std::vector<ListOp>& ops) {
    size_t npoints = 0;
    for (const ListOp& op : ops) npoints += op.second.size();
    Builder b(ops.size(), npoints);
    for (const ListOp& op : ops) {
      b.add_op(op.first);
      for (const Point& p : op.second) b.add_point(p);
    }
    *this = b.finish();
  }

  SharedRep<Rep> rep_;
};

}  // namespace vostrel
