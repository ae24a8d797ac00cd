// The painted path of a curve, as its operators and their points. Every
// painted segment of a page carries one, so it sits in a single immutable
// block that copies share: one pointer in the curve, one allocation per path
// (a list of operators, each with its own list of points, took one per
// operator).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "layout/types/lt_component.h"
#include "layout/types/shared_rep.h"

namespace vostrel {

// One path operator as painted: its letter and its points.
using LTPathOp = std::pair<char, std::vector<LTPoint>>;

class LTPathOps {
 public:
  // One operator as read from the block.
  struct Op {
    char command;
    std::span<const LTPoint> points;
  };

  class Iterator {
   public:
    Iterator(const LTPathOps* ops, size_t i) : ops_(ops), i_(i) {}
    Op operator*() const { return (*ops_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const LTPathOps* ops_;
    size_t i_;
  };

  LTPathOps() = default;
  LTPathOps(std::nullopt_t) {}
  LTPathOps(const std::vector<LTPathOp>& ops) { assign(ops); }
  LTPathOps(const std::optional<std::vector<LTPathOp>>& ops) {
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

  // Optional-like access: `p->size()`, `*p`.
  const LTPathOps* operator->() const { return this; }
  const LTPathOps& operator*() const { return *this; }

  std::vector<LTPathOp> to_vector() const {
    std::vector<LTPathOp> out;
    out.reserve(size());
    for (Op op : *this) {
      out.emplace_back(op.command, std::vector<LTPoint>(op.points.begin(), op.points.end()));
    }
    return out;
  }
  std::optional<std::vector<LTPathOp>> to_optional() const {
    if (!rep_) return std::nullopt;
    return to_vector();
  }

  friend bool operator==(const LTPathOps& a, const LTPathOps& b) {
    if (a.has_value() != b.has_value()) return false;
    if (a.rep_.get() == b.rep_.get()) return true;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  // Equal to a list when present with the same operators.
  friend bool operator==(const LTPathOps& a, const std::vector<LTPathOp>& b) {
    if (!a.has_value() || a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (!same(a[i], {b[i].first, b[i].second})) return false;
    }
    return true;
  }
  friend bool operator==(const LTPathOps& a, const std::optional<std::vector<LTPathOp>>& b) {
    if (!b) return !a.has_value();
    return a == *b;
  }
  friend bool operator==(const LTPathOps& a, std::nullopt_t) { return !a.has_value(); }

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
    LTPoint* points() {
      return reinterpret_cast<LTPoint*>(reinterpret_cast<char*>(this) + points_offset(ops));
    }
    static size_t points_offset(size_t ops) {
      const size_t end = sizeof(Rep) + ops * sizeof(uint32_t) + ops;
      return (end + alignof(LTPoint) - 1) / alignof(LTPoint) * alignof(LTPoint);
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

  void assign(const std::vector<LTPathOp>& ops) {
    // Counts are held in 32 bits; a path that long could not be in memory
    // as a list of points either.
    size_t nops = std::min<size_t>(ops.size(), UINT32_MAX);
    size_t npoints = 0;
    for (size_t i = 0; i < nops; ++i) {
      if (ops[i].second.size() > UINT32_MAX - npoints) {
        nops = i;
        break;
      }
      npoints += ops[i].second.size();
    }
    void* raw = ::operator new(Rep::points_offset(nops) + npoints * sizeof(LTPoint));
    Rep* rep = new (raw) Rep{{1}, static_cast<uint32_t>(nops), static_cast<uint32_t>(npoints)};
    LTPoint* p = rep->points();
    uint32_t* ends = rep->ends();
    char* commands = rep->commands();
    uint32_t end = 0;
    for (size_t i = 0; i < nops; ++i) {
      p = std::copy(ops[i].second.begin(), ops[i].second.end(), p);
      end += static_cast<uint32_t>(ops[i].second.size());
      ends[i] = end;
      commands[i] = ops[i].first;
    }
    rep_ = SharedRep<Rep>(rep);
  }

  SharedRep<Rep> rep_;
};

}  // namespace vostrel
