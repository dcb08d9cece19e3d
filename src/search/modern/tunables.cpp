// The values in use of the tuned numbers, in a tuning build.
#include "search/modern/tunables.h"

#include "search/modern/node_search.h"

namespace modern {

#ifdef KERTO_TUNE
namespace {
// The table's values, set before any code runs (constant initialisation).
constexpr std::array<int, TUNABLE_COUNT> table_values() {
    std::array<int, TUNABLE_COUNT> values{};
    for (int i = 0; i < TUNABLE_COUNT; ++i) values[i] = TUNABLES[i].value;
    return values;
}
}  // namespace

std::array<int, TUNABLE_COUNT> tuned_values = table_values();

void set_tuned(int index, int value) {
    if (index < 0 || index >= TUNABLE_COUNT) return;
    tuned_values[index] = value;
    // The reductions are a table computed from two of the numbers.
    if (index == static_cast<int>(Tune::LmrBase) || index == static_cast<int>(Tune::LmrDivisor)) init_reductions();
}
#else
void set_tuned(int, int) {}
#endif

}  // namespace modern
