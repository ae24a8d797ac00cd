#include "converter/base/path_op.h"

namespace vostrel {

std::vector<PathOp> path_segments_to_path_ops(std::span<const PathSegment> path) {
  std::vector<PathOp> ops;
  path_segments_to_path_ops(path, ops);
  return ops;
}

void path_segments_to_path_ops(std::span<const PathSegment> path, std::vector<PathOp>& ops) {
  ops.clear();
  ops.reserve(path.size());
  for (const PathSegment& s : path) {
    switch (s.kind) {
      case PathSegment::Kind::MoveTo: ops.push_back(PathOp::make('m', {s.x, s.y})); break;
      case PathSegment::Kind::LineTo: ops.push_back(PathOp::make('l', {s.x, s.y})); break;
      case PathSegment::Kind::CurveTo:
        ops.push_back(PathOp::make('c', {s.x1, s.y1, s.x2, s.y2, s.x, s.y}));
        break;
      case PathSegment::Kind::ClosePath: ops.push_back(PathOp::make('h', {})); break;
    }
  }
}

}  // namespace vostrel
