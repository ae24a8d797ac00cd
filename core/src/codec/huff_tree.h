// HuffTree: a binary code tree read one bit at a time (0 takes the first
// child, 1 the second). Nodes live in one vector and are named by index, so a
// decoder's position in a tree is a plain number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/huff_value.h"

namespace vostrel::ccitt {

class HuffTree {
 public:
  using NodeId = uint32_t;
  static constexpr NodeId kRoot = 0;

  enum class NodeKind : uint8_t { Empty, Branch, Leaf };

  // Where one bit leads from a branch: to another branch, to a leaf holding a
  // value, or nowhere (Empty: no code continues that way).
  struct Step {
    NodeKind kind = NodeKind::Empty;
    NodeId node = kRoot;
    const HuffValue* value = nullptr;
  };

  HuffTree();

  // Adds the code `bits` (a text of "0" and "1"). A code that runs through or
  // ends on an existing code is a broken table of our own and throws
  // std::logic_error("Conflicting Huffman codes").
  void add(HuffValue value, std::string_view bits);

  // Follows `bit` from `from`. Anything but a branch leads nowhere.
  Step step(NodeId from, int bit) const {
    const Node& n = nodes_[from];
    if (n.kind != NodeKind::Branch) return {};
    const NodeId c = n.child[bit & 1];
    if (c == kNoNode) return {};
    const Node& child = nodes_[c];
    return {child.kind, c, child.kind == NodeKind::Leaf ? &values_[child.value] : nullptr};
  }

  size_t leaf_count() const { return values_.size(); }

 private:
  static constexpr NodeId kNoNode = UINT32_MAX;
  struct Node {
    NodeKind kind = NodeKind::Empty;
    NodeId child[2] = {kNoNode, kNoNode};
    uint32_t value = 0;  // index into values_ for a leaf
  };

  NodeId new_node(NodeKind kind);

  std::vector<Node> nodes_;
  std::vector<HuffValue> values_;
};

}  // namespace vostrel::ccitt
