#include "poll_walk.h"

namespace vistrel::model {

int NextPollGroup(const std::vector<int>& ids, int after, const std::function<bool(int id)>& qualifies) {
    for (int id : ids)
        if (id > after && qualifies(id)) return id;
    if (after == -1) return -1;
    // Wrap: the groups above after were just found wanting.
    for (int id : ids) {
        if (id > after) break;
        if (qualifies(id)) return id;
    }
    return -1;
}

}  // namespace vistrel::model
