/*
 * Builds a binary code tree by walking each code's bits from the root and appending the nodes that
 * are missing. Nodes name their children, and leaves their values, by vector index, so both
 * vectors can grow while codes are added.
 */
#include "codec/huff_tree.h"

#include <stdexcept>

namespace vostrel::ccitt {
namespace {

[[noreturn]] void conflict() { throw std::logic_error("Conflicting Huffman codes"); }

}  // namespace

HuffTree::HuffTree() { nodes_.emplace_back(); }

HuffTree::NodeId HuffTree::new_node(NodeKind kind) {
  nodes_.push_back(Node{kind, {kNoNode, kNoNode}, 0});
  return static_cast<NodeId>(nodes_.size() - 1);
}

void HuffTree::add(HuffValue value, std::string_view bits) {
  if (bits.empty()) throw std::logic_error("empty Huffman code");
  NodeId cur = kRoot;
  for (size_t i = 0;; ++i) {
    if (nodes_[cur].kind == NodeKind::Leaf) conflict();
    nodes_[cur].kind = NodeKind::Branch;
    const int b = bits[i] == '1' ? 1 : 0;
    const bool last = i + 1 == bits.size();
    if (nodes_[cur].child[b] == kNoNode) {
      const NodeId n = new_node(last ? NodeKind::Leaf : NodeKind::Empty);
      // new_node may have moved the vector's storage, so the parent is looked up again by index
      // after the call.
      nodes_[cur].child[b] = n;
    } else if (last) {
      conflict();  // an existing code, or a longer one starting with this
    }
    cur = nodes_[cur].child[b];
    if (last) break;
  }
  nodes_[cur].value = static_cast<uint32_t>(values_.size());
  values_.push_back(std::move(value));
}

}  // namespace vostrel::ccitt
