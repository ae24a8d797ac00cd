#include "converter/base/path_op.h"

namespace vostrel {

std::vector<PathOp> path_segments_to_path_ops(std::span<const PathSegment> path) {
  std::vector<PathOp> ops;
  path_segments_to_path_ops(path, ops);
  return ops;
}

namespace {

// Appends an operation made in the list's own memory: one made aside and
// copied in is written in pieces and read back whole, which stalls.
void append_op(std::vector<PathOp>& ops, char op, std::initializer_list<double> values) {
  PathOp& p = ops.emplace_back();
  p.op = op;
  for (double v : values) p.operands[p.count++] = v;
}

}  // namespace

void path_segments_to_path_ops(std::span<const PathSegment> path, std::vector<PathOp>& ops) {
  ops.clear();
  ops.reserve(path.size());
  for (const PathSegment& s : path) {
    switch (s.kind) {
      case PathSegment::Kind::MoveTo:
        append_op(ops, 'm', {s.x, s.y});
        break;
      case PathSegment::Kind::LineTo:
        append_op(ops, 'l', {s.x, s.y});
        break;
      case PathSegment::Kind::CurveTo:
        append_op(ops, 'c', {s.x1, s.y1, s.x2, s.y2, s.x, s.y});
        break;
      case PathSegment::Kind::ClosePath:
        append_op(ops, 'h', {});
        break;
    }
  }
}

}  // namespace vostrel
