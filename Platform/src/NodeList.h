#pragma once
// The XmlNodeList of both XML backends: the nodes a search found, each shown as an XmlNode only
// when it is asked for. Tree is what keeps the nodes alive, Key what names one node in it, and
// Make turns a key into its node.

#include "Platform/Xml.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Platform::Detail {

template <typename Tree, typename Key, XmlNodePtr (*Make)(const Tree&, Key)>
class NodeList final : public XmlNodeList {
public:
  NodeList(Tree tree, std::vector<Key> nodes) : m_tree(std::move(tree)), m_nodes(std::move(nodes)) {}
  long GetLength() const override { return static_cast<long>(m_nodes.size()); }
  XmlNodePtr GetItem(long index) const override {
    if (index < 0 || index >= GetLength())
      return nullptr;
    return Make(m_tree, m_nodes[static_cast<std::size_t>(index)]);
  }

private:
  Tree m_tree;
  std::vector<Key> m_nodes;
};

}  // namespace Platform::Detail
