// The playing levels: the plan of each UCI_Elo, the choice among candidate
// moves and the player-like use of the clock.
#include "search/strength.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "position/types.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

// The last anchor is a plan about as strong as full strength, placed where
// full strength was first estimated. The levels measured against it kept
// their plans when full strength measured lower, so the range now ends
// below it (LEVEL_MAX_ELO) and the levels near the top come close to full
// strength.
constexpr int TOP_ANCHOR_ELO = 2450;

// The anchors of the levels, interpolated between (nodes on a log scale).
// Measured against the reference (tools/strength/calibrate.sh); the
// README's table gives the scores.
struct Anchor {
    int elo;
    double nodes;
    int depth;
    int candidates;
    int max_loss_cp;
    int spread_cp;
    double time_share;
};
constexpr Anchor ANCHORS[] = {
    {LEVEL_MIN_ELO, 1500, 5, 4, 300, 100, 0.35},
    {1600, 5000, 8, 4, 200, 60, 0.45},
    {1800, 18000, 10, 4, 80, 30, 0.55},
    {2100, 180000, 18, 2, 30, 6, 0.7},
    {TOP_ANCHOR_ELO, 2000000, 64, 1, 0, 1, 1.0},
};
constexpr int ANCHOR_COUNT = sizeof ANCHORS / sizeof ANCHORS[0];

// The wait ends on the hard limit's side of this share at the latest.
constexpr double HARD_LIMIT_SHARE = 0.8;
constexpr int WAIT_STEP_US = 1000;

LevelPlan running_plan;

// Holds the move while a player of the level would still think: the target
// times the plan's share, varied by a factor 0.6..1.4 per move. Ends at once
// on a stop, and never comes near the hard limit. A search that started
// without a clock (depth, nodes, infinite, pondering) does not wait, not
// even after a ponder hit gives it one: the level has thought on the
// opponent's time and answers the hit at once. `started` is the clock when
// the search began (a book move sets no search start of its own).
void wait_like_a_player(const LevelPlan& plan, int64_t started) {
    const double jitter = 0.6 + 0.8 * static_cast<double>(level_random() % 1001) / 1000.0;
    while (!abort_search.load(std::memory_order_relaxed) && !pondering.load(std::memory_order_relaxed)) {
        const double target = static_cast<double>(time_budget.target_us.load(std::memory_order_relaxed));
        const double hard = static_cast<double>(time_budget.max_us.load(std::memory_order_relaxed));
        if (target == 0 && hard == 0) return;
        double think = (target > 0 ? target : hard * 0.5) * plan.time_share * jitter;
        if (hard > 0) think = std::min(think, hard * HARD_LIMIT_SHARE);
        if (static_cast<double>(clock_us() - started) >= think) return;
#ifdef KERTO_COOPERATIVE
        host_sleep_us(WAIT_STEP_US);
#else
        std::this_thread::sleep_for(std::chrono::microseconds(WAIT_STEP_US));
#endif
    }
}

}  // namespace

LevelPlan level_plan(int elo) {
    LevelPlan plan;
    if (elo >= LEVEL_MAX_ELO) return plan;
    elo = std::max(elo, LEVEL_MIN_ELO);
    int k = 0;
    while (k + 2 < ANCHOR_COUNT && elo >= ANCHORS[k + 1].elo) ++k;
    const Anchor& lo = ANCHORS[k];
    const Anchor& hi = ANCHORS[k + 1];
    const double t = static_cast<double>(elo - lo.elo) / (hi.elo - lo.elo);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    plan.active = true;
    plan.nodes = static_cast<uint64_t>(std::llround(std::exp(mix(std::log(lo.nodes), std::log(hi.nodes)))));
    plan.depth = static_cast<int>(std::lround(mix(lo.depth, hi.depth)));
    plan.candidates = static_cast<int>(std::lround(mix(lo.candidates, hi.candidates)));
    plan.max_loss_cp = static_cast<int>(std::lround(mix(lo.max_loss_cp, hi.max_loss_cp)));
    plan.spread_cp = std::max(1, static_cast<int>(std::lround(mix(lo.spread_cp, hi.spread_cp))));
    plan.time_share = mix(lo.time_share, hi.time_share);
    return plan;
}

LevelPlan current_level() {
    if (!settings.limit_strength.load()) return LevelPlan{};
    return level_plan(settings.strength_elo.load());
}

int choose_level_candidate(const LevelPlan& plan, const int* losses_cp, int count, uint64_t random) {
    double weights[MAX_LEVEL_CANDIDATES];
    double total = 0;
    count = std::min(count, MAX_LEVEL_CANDIDATES);
    for (int i = 0; i < count; ++i) {
        const int loss = losses_cp[i];
        weights[i] = loss < 0 || loss > plan.max_loss_cp ? 0.0 : std::exp(-static_cast<double>(loss) / plan.spread_cp);
        total += weights[i];
    }
    if (total <= 0) return 0;
    double pick = static_cast<double>(random >> 11) * 0x1.0p-53 * total;
    for (int i = 0; i < count; ++i) {
        if (weights[i] <= 0) continue;
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return 0;
}

uint64_t level_random() {
    static std::mt19937_64 generator(static_cast<uint64_t>(clock_us()));
    return generator();
}

const LevelPlan& running_level() { return running_plan; }

void search_at_level(int max_depth, void (*search)(int)) {
    const LevelPlan plan = current_level();
    if (!plan.active) {
        search(max_depth);
        return;
    }
    running_plan = plan;
    const bool clocked = time_budget.target_us.load() != 0 || time_budget.max_us.load() != 0;
    const int64_t started = clock_us();
    level_node_limit.store(plan.nodes);
    search(plan.depth > 0 ? std::min(max_depth, plan.depth * ONE_PLY) : max_depth);
    level_node_limit.store(0);
    // The node cap ends the search through the stop flag; a real stop is
    // repeated by its sender until the thread is idle, so it is not lost.
    if (clocked) {
        abort_search.store(false);
        wait_like_a_player(plan, started);
    }
    running_plan = LevelPlan{};
}
