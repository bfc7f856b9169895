// Choice of the next poll group to show: the first qualifying group after the one
// shown last, wrapping once to the first group.
#pragma once
#include <functional>
#include <vector>

namespace vistrel::model {

// ids: the poll groups in ascending order. after: the group shown last, or -1.
// Gives the first group above after that qualifies; when there is none and after
// was not -1, the first qualifying group from the start (so a lone qualifying
// group comes again); -1 when no group qualifies.
int NextPollGroup(const std::vector<int>& ids, int after, const std::function<bool(int id)>& qualifies);

}  // namespace vistrel::model
