// The root search of the style the settings name.
#include "search/settings.h"
#include "search/classic/tt.h"
#include "search/modern/transposition.h"
#include "search/search.h"
#include "search/strength.h"

namespace {

void search_in_style(PlyDepth max_depth) {
    if (settings.style.load() == SearchStyle::Classic) {
        // A Modern search may have left its line, depth and MultiPV lines here; without the reset
        // a Classic report could show them.
        root_pv_length = 0;
        root_seldepth = 0;
        root_line_count = 0;
        classic_search_root(max_depth);
    } else {
        modern_search_root(max_depth);
    }
}

}  // namespace

// The style is read only once the level's caps are in place, and the depth that arrives may be
// less than max_depth.
void search_root(PlyDepth max_depth) { search_at_level(max_depth, search_in_style); }

int main_table_hashfull() {
    if (!main_hash_classic_layout) return modern::table_hashfull();
    // The Classic layout: live entries among the first thousand.
    const HashEntry* entries = static_cast<const HashEntry*>(main_hash.entries);
    if (entries == nullptr) return 0;
    const uint64_t sample = main_hash.entry_count < 1000 ? main_hash.entry_count : 1000;
    uint64_t used = 0;
    for (uint64_t i = 0; i < sample; ++i) used += entries[i].stale ? 0 : 1;
    // Permille of the sample, so a small table scales too: 128 live entries of 512 give 250, and
    // an empty table gives 0.
    return sample ? static_cast<int>(used * 1000 / sample) : 0;
}
