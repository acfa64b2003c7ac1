// Prerequisite lists: clean-up of the configured lists and their transitive closures. Host's
// thread, during Initialize only.

#include "PluginManagerPrivate.h"
#include "Prerequisites.h"

#include <algorithm>
#include <unordered_set>

void PluginManagerPrivate::DropDuplicates(std::list<CString>& plugins) {
  if (plugins.size() < 2)
    return;
  // Keeps each id's first position; a set of the ids seen makes this linear in the list.
  std::unordered_set<CString> seen;
  for (auto it = plugins.begin(); it != plugins.end();) {
    if (seen.insert(*it).second)
      ++it;
    else
      it = plugins.erase(it);
  }
}

void PluginManagerPrivate::DropSelfReferences(std::list<CString>& plugins, const CString& id) {
  plugins.remove_if([&id](const CString& entry) { return entry.Compare(id) == 0; });
}

void PluginManagerPrivate::ValidPrerequisitePluginList(const CString& id, std::list<CString>& plugins) {
  plugins.remove_if([this, &id](const CString& entry) {
    return entry.Compare(id) == 0 || mPluginRegistry.find(entry) == mPluginRegistry.end();
  });
  DropDuplicates(plugins);
}

PrerequisiteWalker::PrerequisiteWalker(const std::map<CString, PluginMetadata*>& registry, ListOf listOf) {
  for (const auto& entry : registry)
    IndexOf(entry.first);
  mRegistered = static_cast<int>(mIds.size());
  int node = 0;
  for (const auto& entry : registry) {
    const std::list<CString> list = ((*entry.second).*listOf)();
    std::vector<int> indices;
    indices.reserve(list.size());
    for (const CString& id : list)
      indices.push_back(IndexOf(id));
    mLists[node++] = std::move(indices);
  }
}

// Ids that no record has (only a list that skipped validation holds them) are nodes without a
// list, as the walk over the registry treated them.
int PrerequisiteWalker::IndexOf(const CString& id) {
  auto found = mIndex.find(id);
  if (found != mIndex.end())
    return found->second;
  const int index = static_cast<int>(mIds.size());
  mIndex.emplace(id, index);
  mIds.push_back(id);
  mLists.emplace_back();
  mStamp.push_back(0);
  return index;
}

// Tarjan's algorithm without recursion, so a long chain cannot exhaust the stack.
void PrerequisiteWalker::FindComponents() {
  const std::size_t n = mIds.size();
  std::vector<int> order(n, -1), low(n, 0), open;
  std::vector<bool> onStack(n, false);
  std::vector<std::pair<int, std::size_t>> calls;
  mComponent.assign(n, -1);
  int counter = 0;
  int components = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (order[start] >= 0)
      continue;
    const auto discover = [&](int node) {
      order[node] = low[node] = counter++;
      open.push_back(node);
      onStack[node] = true;
      calls.emplace_back(node, 0);
    };
    discover(static_cast<int>(start));
    while (!calls.empty()) {
      const int node = calls.back().first;
      const std::size_t next = calls.back().second;
      if (next < mLists[node].size()) {
        ++calls.back().second;
        const int to = mLists[node][next];
        if (order[to] < 0)
          discover(to);
        else if (onStack[to])
          low[node] = std::min(low[node], order[to]);
        continue;
      }
      if (low[node] == order[node]) {
        int member;
        do {
          member = open.back();
          open.pop_back();
          onStack[member] = false;
          mComponent[member] = components;
        } while (member != node);
        ++components;
      }
      calls.pop_back();
      if (!calls.empty())
        low[calls.back().first] = std::min(low[calls.back().first], low[node]);
    }
  }
  mTopFrame.assign(static_cast<std::size_t>(components), -1);
}

// Depth first; each node is listed when the walk first reaches it. A resolved list holds the
// node's whole reach, so once that reach is visited the rest of the list is skipped: that is what
// keeps a walk through long resolved lists (a cycle, a chain walked backwards) proportional to
// its result. How much of the reach was visited before the node is known exactly in two cases:
// a frame of the same component is on the stack (same reach; everything visited since it was
// entered lies in it), or the node opens its component before any node has finished (then only
// stack nodes are visited, and none of them is in its reach). Elsewhere the list is read to its end.
void PrerequisiteWalker::Run(int root, bool resolving) {
  mOrder.clear();
  mStack.clear();
  int visited = 0;
  bool finished = false;
  const auto enter = [&](int node) {
    int known = -1;
    int below = -1;
    if (resolving) {
      const int component = mComponent[node];
      below = mTopFrame[component];
      if (below >= 0)
        known = mStack[below].known >= 0 ? mStack[below].known + visited - mStack[below].entry : -1;
      else if (!finished)
        known = 0;
      mTopFrame[component] = static_cast<int>(mStack.size());
    }
    mStack.push_back(Frame{node, 0, visited, known, below});
    mStamp[node] = mWalk;
    mOrder.push_back(node);
    ++visited;
  };
  enter(root);
  while (!mStack.empty()) {
    Frame& frame = mStack.back();
    const std::vector<int>& list = mLists[frame.node];
    const bool done =
        frame.next == list.size() ||
        (frame.known >= 0 && frame.node < mResolved &&
         static_cast<int>(list.size()) + 1 == frame.known + visited - frame.entry);
    if (done) {
      if (resolving)
        mTopFrame[mComponent[frame.node]] = frame.below;
      mStack.pop_back();
      finished = true;
      continue;
    }
    const int next = list[frame.next++];
    if (mStamp[next] != mWalk)
      enter(next);
  }
}

std::list<CString> PrerequisiteWalker::ResolveNext() {
  std::list<CString> result;
  if (mResolved >= mRegistered)
    return result;
  if (mComponent.empty())
    FindComponents();
  const int root = mResolved;
  ++mWalk;
  Run(root, true);
  std::vector<int> resolved(mOrder.begin() + 1, mOrder.end());
  for (int node : resolved)
    result.push_back(mIds[node]);
  mLists[root] = std::move(resolved);
  ++mResolved;
  return result;
}

void PrerequisiteWalker::Walk(const CString& id, std::list<CString>& visited) {
  ++mWalk;
  for (const CString& seen : visited)
    mStamp[IndexOf(seen)] = mWalk;
  Run(IndexOf(id), false);
  for (int node : mOrder)
    visited.push_back(mIds[node]);
}

std::list<CString> PluginManagerPrivate::GetAllRequiredPlugins(const CString& id, std::list<CString>& visited) {
  PrerequisiteWalker(mPluginRegistry, &PluginMetadata::GetRequiredPlugins).Walk(id, visited);
  return visited;
}

std::list<CString> PluginManagerPrivate::GetAllRecommendedPlugins(const CString& id, std::list<CString>& visited) {
  PrerequisiteWalker(mPluginRegistry, &PluginMetadata::GetRecommendedPlugins).Walk(id, visited);
  return visited;
}
