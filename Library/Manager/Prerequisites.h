#pragma once
// Internal: the depth-first walks over one kind of prerequisite list (required or recommended)
// that give each plug-in its transitive list. Ids become indices once, so a walk costs about the
// length of what it lists instead of a search of the list built so far for every entry it reads.
// Host's thread, during Initialize only.

#include "PluginMetadata.h"

#include "Platform/String.h"

#include <list>
#include <map>
#include <unordered_map>
#include <vector>

class PrerequisiteWalker {
public:
  using ListOf = std::list<CString> (PluginMetadata::*)() const;

  // Reads each record's list of one kind as it is now.
  PrerequisiteWalker(const std::map<CString, PluginMetadata*>& registry, ListOf listOf);

  // The closure pass, one record per call in registry order: the ids that the walk from the
  // record reaches, in the order it reaches them, the record itself left out. Later walks read
  // this result in place of the record's list, as if it had been stored in the record.
  std::list<CString> ResolveNext();

  // One walk from id over the lists as read: appends id to visited, then each id that the walk
  // reaches and visited does not hold yet.
  void Walk(const CString& id, std::list<CString>& visited);

private:
  struct Frame {
    int node;
    std::size_t next;  // position in the node's list
    int entry;         // nodes visited before this one
    int known;         // nodes of its reach visited before it; -1 when not known
    int below;         // the frame below of the same component, or -1
  };

  int IndexOf(const CString& id);
  void FindComponents();
  // Fills mOrder with the walk from root, root first; nodes stamped beforehand are not entered.
  void Run(int root, bool resolving);

  std::vector<CString> mIds;
  std::unordered_map<CString, int> mIndex;
  // A configured list, or the resolved list once the closure pass has passed the node.
  std::vector<std::vector<int>> mLists;
  int mResolved = 0;
  int mRegistered = 0;
  // Strongly connected components of the configured graph. Replacing a list by its closure
  // changes no reach, so nodes of one component reach the same nodes in every walk.
  std::vector<int> mComponent;
  std::vector<int> mTopFrame;
  std::vector<unsigned> mStamp;
  unsigned mWalk = 0;
  std::vector<Frame> mStack;
  std::vector<int> mOrder;
};
