// kerto-train: trains Kerto's evaluation network on the CPU and writes it
// in the engine's format with its check file. The loss is the torch
// trainer's (tools/nnue/train.py, the reference): the sigmoid of the output
// against the result blended by lambda with the sigmoid of score / SCALE,
// |difference|^power, the forward pass on the file's rounded weights.
//   kerto-train DATA.bin [DATA2.bin ...] --out NET [options]   (--help lists them)
// The threads split each batch by positions for the forward and backward
// passes, then by hidden columns to add the gradients into the rows the
// positions use, then by feature rows for AdamW.
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arch.h"
#include "checkpoint.h"
#include "data_stream.h"
#include "features.h"
#include "kernels.h"
#include "model.h"
#include "network_io.h"
#include "permutation.h"
#include "position/keys.h"

namespace trainer {
namespace {

struct Options {
    std::vector<std::string> data, val_data;
    std::string out, check, checkpoint, resume, init, isa;
    int hidden = 256;
    std::string king_buckets = "none";
    int output_buckets = 1;
    bool factoriser = true;  // with king buckets
    int epochs = 10;
    uint64_t epoch_positions = 0;
    uint64_t val_positions = UINT64_MAX;
    int batch = 16384;
    float lr = 1e-3f, lr_final = 0.01f, decay = 0.01f, lambda = 0.3f, power = 2.0f;
    std::string schedule = "cosine";
    int lr_step_epochs = 3;
    float lr_gamma = 0.3f;
    uint64_t seed = 1;
    int threads = 0;
    double progress = 30.0;
};

int usage() {
    std::fprintf(stderr,
        "usage: kerto-train DATA.bin [DATA2.bin ...] --out NET [options]\n"
        "  --out NET            network to write (after each epoch; NET.check at the end)\n"
        "  --check PATH         the check file (default NET.check)\n"
        "  --hidden H           hidden values per view, a multiple of 128 (default 256)\n"
        "  --king-buckets B     none (default), mirror, 4, 8, 12, or 32 (mirrored) or 64 comma-separated\n"
        "                       buckets by own king square, rank 1 first\n"
        "  --output-buckets N   output buckets by the number of pieces (default 1)\n"
        "  --no-factoriser      king buckets without the rows they share\n"
        "  --epochs E           (default 10)   --epoch-positions N (default: all training positions)\n"
        "  --batch-size B       positions a step (default 16384)\n"
        "  --lr X --lr-final F  AdamW rate and, for the cosine, its end as a fraction (1e-3, 0.01)\n"
        "  --lr-schedule S      cosine (default), step (--lr-step-epochs 3 --lr-gamma 0.3), constant\n"
        "  --weight-decay W     (default 0.01)   --lambda L (default 0.3)   --loss-power P (default 2)\n"
        "  --val-positions N    validation positions held out of the data (default 1%%, at most 100000)\n"
        "  --val-data FILE...   validation from these files instead (every data position trains)\n"
        "  --init NET|CKPT      start from a network file or a checkpoint's weights\n"
        "  --checkpoint PATH    save weights, moments and place after each epoch; --resume PATH goes on\n"
        "  --seed S  --threads T  --progress SECONDS (default 30, 0 for none)  --isa scalar|avx2|avx512\n");
    return 2;
}

bool number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

// Reads the options; returns 0 or the exit code.
int parse(int argc, char** argv, Options& o) {
    std::vector<std::string>* list = &o.data;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        double v = 0;
        auto value = [&](double low, double high) {
            if (!more || !number(argv[i + 1], low, high, v)) return false;
            ++i;
            return true;
        };
        auto text = [&](std::string& into) {
            if (!more) return false;
            into = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") return usage();
        if (a.rfind("--", 0) != 0) {
            list->push_back(a);
            continue;
        }
        list = &o.data;
        bool ok = true;
        if (a == "--out") ok = text(o.out);
        else if (a == "--check") ok = text(o.check);
        else if (a == "--checkpoint") ok = text(o.checkpoint);
        else if (a == "--resume") ok = text(o.resume);
        else if (a == "--init") ok = text(o.init);
        else if (a == "--isa") ok = text(o.isa);
        else if (a == "--king-buckets") ok = text(o.king_buckets);
        else if (a == "--lr-schedule") ok = text(o.schedule) && (o.schedule == "cosine" || o.schedule == "step" || o.schedule == "constant");
        else if (a == "--val-data") list = &o.val_data;
        else if (a == "--no-factoriser") o.factoriser = false;
        else if (a == "--hidden") ok = value(128, 1024), o.hidden = static_cast<int>(v);
        else if (a == "--output-buckets") ok = value(1, 16), o.output_buckets = static_cast<int>(v);
        else if (a == "--epochs") ok = value(0, 100000), o.epochs = static_cast<int>(v);
        else if (a == "--epoch-positions") ok = value(1, 1e15), o.epoch_positions = static_cast<uint64_t>(v);
        else if (a == "--val-positions") ok = value(0, 1e12), o.val_positions = static_cast<uint64_t>(v);
        else if (a == "--batch-size") ok = value(1, 1 << 20), o.batch = static_cast<int>(v);
        else if (a == "--lr") ok = value(0, 10), o.lr = static_cast<float>(v);
        else if (a == "--lr-final") ok = value(0, 1), o.lr_final = static_cast<float>(v);
        else if (a == "--lr-step-epochs") ok = value(1, 100000), o.lr_step_epochs = static_cast<int>(v);
        else if (a == "--lr-gamma") ok = value(0, 1), o.lr_gamma = static_cast<float>(v);
        else if (a == "--weight-decay") ok = value(0, 1), o.decay = static_cast<float>(v);
        else if (a == "--lambda") ok = value(0, 1), o.lambda = static_cast<float>(v);
        else if (a == "--loss-power") ok = value(1, 10), o.power = static_cast<float>(v);
        else if (a == "--seed") ok = value(0, 1e15), o.seed = static_cast<uint64_t>(v);
        else if (a == "--threads") ok = value(1, 256), o.threads = static_cast<int>(v);
        else if (a == "--progress") ok = value(0, 1e6), o.progress = v;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "kerto-train: bad or incomplete option %s\n", a.c_str());
            return usage();
        }
    }
    if (o.data.empty()) {
        std::fprintf(stderr, "kerto-train: give training data files\n");
        return usage();
    }
    return 0;
}

// Where a resumed run goes on.
int resume_epoch = 0;
uint64_t resume_place = 0, resume_records = 0;  // the place in the run, the data's records then

// A barrier whose threads wait awake at first: a step has two phases, and
// on a busy machine a thread put to sleep at each of them took longer to
// wake than the phase took to run. After a short spin a waiting thread
// yields, so that one preempted can run, and after that it sleeps.
class SpinBarrier {
public:
    explicit SpinBarrier(int n) : n_(n) {}
    void wait() {
        const int generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == n_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
            generation_.notify_all();
            return;
        }
        // Past the spin and the yields (a pause between the steps, writing a
        // network, validating) the thread sleeps until the last one arrives.
        for (int spins = 0; generation_.load(std::memory_order_acquire) == generation; ++spins) {
            if (spins < 2048)
                _mm_pause();
            else if (spins < 4096)
                std::this_thread::yield();
            else
                generation_.wait(generation, std::memory_order_acquire);
        }
    }

private:
    const int n_;
    std::atomic<int> arrived_{0};
    std::atomic<int> generation_{0};
};

// Threads that run one job at a time, the caller as thread 0.
class Pool {
public:
    explicit Pool(int n) : n_(n), sync_(n) {
        for (int t = 1; t < n; ++t)
            workers_.emplace_back([this, t] {
                for (;;) {
                    sync_.wait();
                    if (quit_.load(std::memory_order_acquire)) return;
                    (*job_)(t);
                    sync_.wait();
                }
            });
    }
    ~Pool() {
        quit_.store(true, std::memory_order_release);
        sync_.wait();
        for (auto& w : workers_) w.join();
    }
    int size() const { return n_; }
    // Inside a job: every thread waits here for the others.
    void barrier() { sync_.wait(); }
    void run(const std::function<void(int)>& job) {
        job_ = &job;
        sync_.wait();
        job(0);
        sync_.wait();
    }

private:
    int n_;
    SpinBarrier sync_;
    std::vector<std::thread> workers_;
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<bool> quit_{false};
};

// [begin, end) of part t of n.
std::pair<size_t, size_t> share(size_t total, int t, int n) {
    return {total * t / n, total * (t + 1) / n};
}

// The data's positions in a seeded order: the first `held` places of a
// fixed permutation are the validation positions, the others train, pass
// after pass in an order of their own. Any place of the run is computed on
// its own, so the threads find their positions without a shared cursor.
class Order {
public:
    Order(uint64_t n, uint64_t held, uint64_t seed) : n_(n), held_(held), seed_(seed), split_(n, seed ^ 0x5EED) {}
    uint64_t held() const { return held_; }
    uint64_t training_count() const { return n_ - held_; }
    uint64_t validation(uint64_t k) const { return split_(k); }
    // The position at place g of the training run.
    uint64_t training(uint64_t g) const {
        const uint64_t count = n_ - held_;
        const Permutation pass(count, seed_ * 1000003 + g / count);
        return split_(held_ + pass(g % count));
    }

private:
    uint64_t n_, held_, seed_;
    Permutation split_;
};

// The rounded weights of the forward pass: the rows with the factoriser
// added (16-bit, QA), the biases, and the output weights and biases on the
// file's grid.
struct Forward {
    std::vector<int16_t> rows, bias;
    std::vector<float> out, out_bias;
};

float round_to(float x, float scale) { return std::nearbyint(x * scale) / scale; }

// Columns [c0, c1) of the biases and output weights.
void refresh_output_columns(const Model& m, Forward& f, int c0, int c1) {
    const int h = m.arch.hidden;
    for (int i = c0; i < c1; ++i) f.bias[i] = static_cast<int16_t>(std::nearbyint(m.bias.value[i] * 255.0f));
    for (int b = 0; b < m.arch.output_buckets; ++b)
        for (int half = 0; half < 2; ++half)
            for (int i = c0; i < c1; ++i) {
                const size_t at = static_cast<size_t>(b) * 2 * h + half * h + i;
                f.out[at] = round_to(m.out.value[at], 64.0f);
            }
}

void refresh_output_layer(const Model& m, Forward& f) {
    const int h = m.arch.hidden;
    f.bias.resize(h);
    for (int i = 0; i < h; ++i) f.bias[i] = static_cast<int16_t>(std::nearbyint(m.bias.value[i] * 255.0f));
    f.out.resize(m.out.size());
    for (size_t i = 0; i < m.out.size(); ++i) f.out[i] = round_to(m.out.value[i], 64.0f);
    f.out_bias.resize(m.out_bias.size());
    for (size_t i = 0; i < m.out_bias.size(); ++i) f.out_bias[i] = round_to(m.out_bias.value[i], 255.0f * 64.0f);
}

// Columns [c0, c1) of every row: each bucket's own plus the factoriser's,
// clipped, on the file's grid.
void refresh_rows(const Model& m, Forward& f, int c0, int c1, const Kernels& k) {
    const int h = m.arch.hidden;
    const size_t rows = static_cast<size_t>(m.arch.king_buckets) * INPUTS;
    for (size_t r = 0; r < rows; ++r) {
        const float* shared = m.factoriser ? m.factor.value.data() + (r % INPUTS) * h + c0 : nullptr;
        k.round_row(f.rows.data() + r * h + c0, m.rows.value.data() + r * h + c0, shared, c1 - c0, CLIP);
    }
}

struct ThreadState {
    std::vector<int16_t> acc;
    std::vector<float> factor_grad;
};

// The gradients of the biases and the output layer, and the loss, of a
// block of positions or of a batch.
struct BlockSums {
    std::vector<float> bias, out, out_bias;
    double loss = 0;
    long skipped = 0;
    void resize(const Arch& a) {
        bias.assign(a.hidden, 0.0f);
        out.assign(static_cast<size_t>(a.output_buckets) * 2 * a.hidden, 0.0f);
        out_bias.assign(a.output_buckets, 0.0f);
    }
    void clear() {
        std::fill(bias.begin(), bias.end(), 0.0f);
        std::fill(out.begin(), out.end(), 0.0f);
        std::fill(out_bias.begin(), out_bias.end(), 0.0f);
        loss = 0;
        skipped = 0;
    }
};

class Trainer {
public:
    Trainer(const Options& o, Model& m, const nnue_tools::DataStream& data, const nnue_tools::DataStream* val_data,
            Pool& pool, const Kernels& k)
        : o_(o), m_(m), data_(data), val_data_(val_data), pool_(pool), k_(k) {}

    void run();

private:
    void step(int thread, uint64_t first, uint64_t size, const AdamStep& adam, double& loss);
    void finish_step(int blocks, const AdamStep& adam, double& loss);
    AdamStep adam_at(long step) const;
    double validate();
    float lr_at(long step) const;

    const Options& o_;
    Model& m_;
    const nnue_tools::DataStream& data_;
    const nnue_tools::DataStream* val_data_;
    Pool& pool_;
    const Kernels& k_;
    Forward f_;
    std::vector<ThreadState> threads_;
    std::vector<BlockSums> block_sums_;  // [block of the batch]
    std::atomic<int> next_positions_{0}, next_columns_{0};
    BlockSums batch_sums_;
    long skipped_ = 0;
    std::vector<Sample> samples_;
    std::vector<float> grad_acc_;  // [chunk position][2 * hidden]
    // The rows' gradients, a row every grad_stride_ floats: a stride of a
    // power of two would put the same columns of every row in the same
    // cache sets, and a thread's columns of all rows would not stay cached.
    // Each thread's columns start on a cache line of their own, or threads
    // would write to the same lines.
    std::unique_ptr<float[], decltype(&std::free)> grad_rows_{nullptr, &std::free};
    int grad_stride_ = 0;
    std::unique_ptr<Order> order_;
    std::vector<uint64_t> val_index_;
    uint64_t train_count_ = 0, epoch_positions_ = 0;
    long steps_per_epoch_ = 1;
    static constexpr int BLOCK = 64;
};

// AdamW's settings for step `step` (0 the first).
AdamStep Trainer::adam_at(long step) const {
    AdamStep s{lr_at(step), 0.9f, 0.999f, 1e-8f, o_.decay, 0, 0, CLIP};
    s.bias_correction1 = 1.0f - std::pow(0.9f, static_cast<float>(step + 1));
    s.bias_correction2 = 1.0f - std::pow(0.999f, static_cast<float>(step + 1));
    return s;
}

float Trainer::lr_at(long step) const {
    const double total = std::max<double>(1.0, static_cast<double>(o_.epochs) * steps_per_epoch_);
    if (o_.schedule == "constant") return o_.lr;
    if (o_.schedule == "step")
        return static_cast<float>(o_.lr * std::pow(o_.lr_gamma, step / std::max<long>(1, o_.lr_step_epochs * steps_per_epoch_)));
    const double t = std::min<double>(step, total) / total;
    return static_cast<float>(o_.lr * (o_.lr_final + (1.0 - o_.lr_final) * 0.5 * (1.0 + std::cos(M_PI * t))));
}

// One step, run by every thread of the pool with the same arguments.
void Trainer::step(int t, uint64_t first, uint64_t size, const AdamStep& adam, double& loss) {
    const int h = m_.arch.hidden, kb = m_.arch.king_buckets;
    const float scale = 1.0f / static_cast<float>(size);
    const int blocks = static_cast<int>((size + BLOCK - 1) / BLOCK);
    // 1. Forward and backward by blocks of positions, handed to whichever
    // thread is free: the gradient of each position's two accumulators,
    // and the block's sums of the output layer's and the biases'.
    {
        std::atomic<int>& next = next_positions_;
        ThreadState& ts = threads_[t];
        for (int block; (block = next.fetch_add(1)) < blocks;) {
            BlockSums& sums = block_sums_[block];
            sums.clear();
            const size_t end = std::min<size_t>(size, static_cast<size_t>(block + 1) * BLOCK);
            for (size_t i = static_cast<size_t>(block) * BLOCK; i < end; ++i) {
                Sample& s = samples_[i];
                float* g = grad_acc_.data() + i * 2 * h;
                if (!make_sample(m_.arch, data_[order_->training(first + i)], o_.lambda, s)) {
                    s.count = 0;
                    ++sums.skipped;
                    continue;
                }
                k_.accumulate(ts.acc.data(), f_.bias.data(), f_.rows.data(), s.features[0], s.count, h);
                k_.accumulate(ts.acc.data() + h, f_.bias.data(), f_.rows.data(), s.features[1], s.count, h);
                const size_t o = static_cast<size_t>(s.bucket) * 2 * h;
                sums.loss += k_.backward(ts.acc.data(), f_.out.data() + o, f_.out_bias[s.bucket], s.target, o_.power,
                                         scale, g, sums.out.data() + o, &sums.out_bias[s.bucket], h);
                k_.add(sums.bias.data(), g, h);
                k_.add(sums.bias.data(), g + h, h);
            }
        }
    }
    // Nobody takes column blocks of this step before this; the counter of
    // the next step's positions is free again after it.
    pool_.barrier();
    // 2. The rest by hidden columns, a cache line of them at a time, each
    // column block on its own: every position's gradient added into the rows
    // the position used, in position order; the blocks' gradients of the
    // biases and output weights summed in block order (so the floats are
    // the same whichever thread took which block, and with any number of
    // threads); AdamW on the column block of every row, of the factoriser,
    // of the biases and of the output weights; and the rounded weights of
    // the next step. One more task does what is left: the output biases,
    // the loss, the step count. Two waits a step: on a busy machine each
    // wait for the slowest thread costs.
    const int columns = h / 16;
    {
        std::atomic<int>& next = next_columns_;
        float* grad = grad_rows_.get();
        std::vector<float>& factor_grad = threads_[t].factor_grad;
        factor_grad.resize(16);
        for (int column; (column = next.fetch_add(1)) <= columns;) {
            if (column == columns) {
                finish_step(blocks, adam, loss);
                continue;
            }
            const int c = column * 16;
            for (size_t i = 0; i < size; ++i) {
                const Sample& s = samples_[i];
                const float* g = grad_acc_.data() + i * 2 * h;
                for (int side = 0; side < 2; ++side)
                    k_.scatter(grad, g + side * h, s.features[side], s.count, grad_stride_, c, 16);
            }
            BlockSums& total = batch_sums_;
            for (int block = 0; block < blocks; ++block) {
                const BlockSums& sums = block_sums_[block];
                k_.add(total.bias.data() + c, sums.bias.data() + c, 16);
                for (int b = 0; b < m_.arch.output_buckets; ++b)
                    for (int half = 0; half < 2; ++half) {
                        const size_t at = static_cast<size_t>(b) * 2 * h + half * h + c;
                        k_.add(total.out.data() + at, sums.out.data() + at, 16);
                    }
            }
            for (int feature = 0; feature < INPUTS; ++feature) {
                if (m_.factoriser) std::fill(factor_grad.begin(), factor_grad.end(), 0.0f);
                for (int b = 0; b < kb; ++b) {
                    const size_t row = static_cast<size_t>(b) * INPUTS + feature, at = row * h + c;
                    float* g = grad + row * grad_stride_ + c;
                    if (m_.factoriser) k_.add(factor_grad.data(), g, 16);
                    k_.adam(m_.rows.value.data() + at, m_.rows.m.data() + at, m_.rows.v.data() + at, g, 16, adam);
                    std::fill(g, g + 16, 0.0f);
                }
                if (m_.factoriser) {
                    const size_t at = static_cast<size_t>(feature) * h + c;
                    k_.adam(m_.factor.value.data() + at, m_.factor.m.data() + at, m_.factor.v.data() + at,
                            factor_grad.data(), 16, adam);
                }
            }
            refresh_rows(m_, f_, c, c + 16, k_);
            k_.adam(m_.bias.value.data() + c, m_.bias.m.data() + c, m_.bias.v.data() + c, total.bias.data() + c, 16,
                    adam);
            std::fill(total.bias.begin() + c, total.bias.begin() + c + 16, 0.0f);
            for (int b = 0; b < m_.arch.output_buckets; ++b)
                for (int half = 0; half < 2; ++half) {
                    const size_t at = static_cast<size_t>(b) * 2 * h + half * h + c;
                    k_.adam(m_.out.value.data() + at, m_.out.m.data() + at, m_.out.v.data() + at,
                            total.out.data() + at, 16, adam);
                    std::fill(total.out.begin() + at, total.out.begin() + at + 16, 0.0f);
                }
            refresh_output_columns(m_, f_, c, c + 16);
        }
    }
    pool_.barrier();
    if (t == 0) next_columns_ = 0;
}

// The output biases, the loss, the records left out and the step count.
void Trainer::finish_step(int blocks, const AdamStep& adam, double& loss) {
    next_positions_ = 0;
    for (int block = 0; block < blocks; ++block) {
        const BlockSums& sums = block_sums_[block];
        for (size_t i = 0; i < sums.out_bias.size(); ++i) batch_sums_.out_bias[i] += sums.out_bias[i];
        loss += sums.loss;
        skipped_ += sums.skipped;
    }
    AdamStep unclipped = adam;
    unclipped.clip = 0.0f;  // the output bias is not clipped
    k_.adam(m_.out_bias.value.data(), m_.out_bias.m.data(), m_.out_bias.v.data(), batch_sums_.out_bias.data(),
            static_cast<int>(batch_sums_.out_bias.size()), unclipped);
    std::fill(batch_sums_.out_bias.begin(), batch_sums_.out_bias.end(), 0.0f);
    for (size_t i = 0; i < m_.out_bias.size(); ++i) f_.out_bias[i] = round_to(m_.out_bias.value[i], 255.0f * 64.0f);
    ++m_.step;
}

double Trainer::validate() {
    const int h = m_.arch.hidden;
    const nnue_tools::DataStream& set = val_data_ ? *val_data_ : data_;
    const int blocks = static_cast<int>((val_index_.size() + 1023) / 1024);
    std::vector<double> sums(blocks, 0.0);
    std::vector<long> counts(blocks, 0);
    std::atomic<int> next{0};
    pool_.run([&](int t) {
        ThreadState& ts = threads_[t];
        Sample s;
        for (int block; (block = next.fetch_add(1)) < blocks;) {
            const size_t end = std::min(val_index_.size(), static_cast<size_t>(block + 1) * 1024);
            for (size_t i = static_cast<size_t>(block) * 1024; i < end; ++i) {
                if (!make_sample(m_.arch, set[val_index_[i]], o_.lambda, s)) continue;
                k_.accumulate(ts.acc.data(), f_.bias.data(), f_.rows.data(), s.features[0], s.count, h);
                k_.accumulate(ts.acc.data() + h, f_.bias.data(), f_.rows.data(), s.features[1], s.count, h);
                const size_t o = static_cast<size_t>(s.bucket) * 2 * h;
                sums[block] += k_.loss(ts.acc.data(), f_.out.data() + o, f_.out_bias[s.bucket], s.target, o_.power, h);
                ++counts[block];
            }
        }
    });
    double total = 0;
    long count = 0;
    for (int b = 0; b < blocks; ++b) total += sums[b], count += counts[b];
    return count ? total / static_cast<double>(count) : NAN;
}

std::string seconds_text(double s) {
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%.1f h", s / 3600);
    else if (s >= 120) std::snprintf(buf, sizeof buf, "%.1f min", s / 60);
    else std::snprintf(buf, sizeof buf, "%.0f s", s);
    return buf;
}

void Trainer::run() {
    const int h = m_.arch.hidden;
    const uint64_t n = data_.size();
    // The validation positions: files of their own, or a seeded share of the data.
    uint64_t held = 0;
    if (val_data_) {
        for (uint64_t i = 0; i < val_data_->size(); ++i) val_index_.push_back(i);
    } else {
        held = o_.val_positions != UINT64_MAX ? o_.val_positions : std::min<uint64_t>(100000, n / 100);
        held = std::min(held, n - 1);
    }
    order_ = std::make_unique<Order>(n, held, o_.seed);
    for (uint64_t k = 0; k < held; ++k) val_index_.push_back(order_->validation(k));
    // In file order: the validation pass reads the maps forward.
    std::sort(val_index_.begin(), val_index_.end());
    train_count_ = order_->training_count();
    if (train_count_ == 0) {
        std::fprintf(stderr, "kerto-train: no training positions\n");
        std::exit(1);
    }
    epoch_positions_ = o_.epoch_positions ? o_.epoch_positions : train_count_;
    steps_per_epoch_ = static_cast<long>((epoch_positions_ + o_.batch - 1) / o_.batch);
    std::printf("%llu positions: %llu training, %zu validation; %llu per epoch, %ld steps of %d; %d threads, %s\n",
                static_cast<unsigned long long>(n), static_cast<unsigned long long>(train_count_), val_index_.size(),
                static_cast<unsigned long long>(epoch_positions_), steps_per_epoch_, o_.batch, pool_.size(), k_.name);
    std::fflush(stdout);

    threads_.resize(pool_.size());
    for (ThreadState& ts : threads_) ts.acc.assign(2 * h, 0);
    block_sums_.resize((o_.batch + BLOCK - 1) / BLOCK);
    for (BlockSums& b : block_sums_) b.resize(m_.arch);
    batch_sums_.resize(m_.arch);
    samples_.resize(o_.batch);
    grad_stride_ = h + 16;
    const size_t grad_floats = static_cast<size_t>(m_.arch.king_buckets) * INPUTS * grad_stride_;
    grad_rows_.reset(static_cast<float*>(std::aligned_alloc(64, grad_floats * sizeof(float))));
    std::fill(grad_rows_.get(), grad_rows_.get() + grad_floats, 0.0f);
    grad_acc_.assign(static_cast<size_t>(o_.batch) * 2 * h, 0.0f);
    f_.rows.resize(m_.rows.size());
    pool_.run([&](int t) {
        const auto [b0, b1] = share(h / 16, t, pool_.size());
        refresh_rows(m_, f_, static_cast<int>(b0) * 16, static_cast<int>(b1) * 16, k_);
    });
    refresh_output_layer(m_, f_);

    uint64_t place = 0;  // in the training run
    int first_epoch = 0;
    if (!o_.resume.empty()) {
        first_epoch = resume_epoch;
        place = resume_place;
        // The order of the positions follows from the number of records.
        if (resume_records != n)
            std::fprintf(stderr,
                         "kerto-train: warning: the data has %llu records, the run that saved %s had %llu: the "
                         "positions go on in another order\n",
                         static_cast<unsigned long long>(n), o_.resume.c_str(),
                         static_cast<unsigned long long>(resume_records));
    }
    for (int epoch = first_epoch; epoch < o_.epochs; ++epoch) {
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        double loss = 0;
        uint64_t done = 0;
        // A progress line now and then, by thread 0 between steps.
        auto report = [&](uint64_t done_now) {
            const auto now = std::chrono::steady_clock::now();
            if (o_.progress <= 0 || done_now >= epoch_positions_ ||
                std::chrono::duration<double>(now - last).count() < o_.progress)
                return;
            last = now;
            const double secs = std::chrono::duration<double>(now - start).count();
            const double rate = done_now / secs;
            const double left = (epoch_positions_ - done_now) / rate;
            const double run_left = left + (o_.epochs - epoch - 1) * epoch_positions_ / rate;
            std::printf("epoch %d/%d  %5.1f%%  train %.6f  %.3f M pos/s  %s left in the epoch, %s in the run\n",
                        epoch + 1, o_.epochs, 100.0 * done_now / epoch_positions_, loss / done_now, rate / 1e6,
                        seconds_text(left).c_str(), seconds_text(run_left).c_str());
            std::fflush(stdout);
        };
        // The epoch's steps in one job of the pool, every thread counting
        // them alike.
        const long first_step = m_.step;
        pool_.run([&](int t) {
            for (uint64_t at = 0, k = 0; at < epoch_positions_; ++k) {
                const uint64_t size = std::min<uint64_t>(o_.batch, epoch_positions_ - at);
                step(t, place + at, size, adam_at(first_step + static_cast<long>(k)), loss);
                at += size;
                if (t == 0) report(at);
            }
        });
        place += epoch_positions_;
        done = epoch_positions_;
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double val = val_index_.empty() ? NAN : validate();
        const double rate = done / secs;
        std::printf("epoch %d/%d  train %.6f  val %.6f  %.1f s  %.3f M pos/s  lr %.2e  %s left\n", epoch + 1,
                    o_.epochs, loss / done, val, secs, rate / 1e6, lr_at(m_.step), 
                    seconds_text((o_.epochs - epoch - 1) * epoch_positions_ / rate).c_str());
        std::fflush(stdout);
        if (!o_.checkpoint.empty()) {
            const std::string error = save_checkpoint(o_.checkpoint, m_, epoch + 1, place, n);
            if (!error.empty()) std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
        }
        if (!o_.out.empty()) {
            Quantised q;
            std::string error = quantise(m_, q);
            if (error.empty()) error = write_network(o_.out, q);
            if (!error.empty()) std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
        }
    }
    if (skipped_)
        std::fprintf(stderr, "kerto-train: %ld records were not positions and were left out\n", skipped_);
    if (!val_index_.empty() && o_.epochs == first_epoch) std::printf("val %.6f\n", validate());
}

}  // namespace
}  // namespace trainer

int main(int argc, char** argv) {
    using namespace trainer;
    Options o;
    if (const int code = parse(argc, argv, o)) return code;
    init_keys();

    nnue_tools::DataStream data, val_data;
    for (const std::string& path : o.data) {
        std::string notice;
        const std::string error = data.add(path, &notice);
        if (!error.empty()) {
            std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
            return 1;
        }
        if (!notice.empty()) std::fprintf(stderr, "kerto-train: %s\n", notice.c_str());
    }
    for (const std::string& path : o.val_data) {
        const std::string error = val_data.add(path);
        if (!error.empty()) {
            std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
            return 1;
        }
    }
    if (data.size() == 0) {
        std::fprintf(stderr, "kerto-train: no records in the data\n");
        return 1;
    }

    Model model;
    std::string error;
    if (!o.resume.empty()) {
        error = load_checkpoint(o.resume, model, true, resume_epoch, resume_place, resume_records);
        if (error.empty()) std::printf("resumed from %s after epoch %d\n", o.resume.c_str(), resume_epoch);
    } else {
        Arch arch;
        error = make_arch(o.hidden, o.king_buckets, o.output_buckets, arch);
        if (error.empty() && !o.init.empty()) {
            Quantised q;
            int e;
            uint64_t p, f;
            if (read_network(o.init, q).empty()) {
                dequantise(q, o.factoriser && q.arch.king_buckets > 1, model);
            } else {
                error = load_checkpoint(o.init, model, false, e, p, f);
                if (!error.empty()) error = o.init + ": neither a network file nor a checkpoint";
            }
            if (error.empty()) std::printf("starting from %s\n", o.init.c_str());
        } else if (error.empty()) {
            model.allocate(arch, o.factoriser && arch.king_buckets > 1);
            model.initialise(o.seed);
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
        return 1;
    }
    std::printf("network: %s%s\n", describe(model.arch).c_str(), model.factoriser ? ", factoriser" : "");

    const int threads = o.threads ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Kernels& kernels = o.isa.empty() ? best_kernels() : kernels_named(o.isa.c_str());
    {
        Pool pool(threads);
        Trainer t(o, model, data, o.val_data.empty() ? nullptr : &val_data, pool, kernels);
        t.run();
    }
    if (!o.out.empty()) {
        Quantised q;
        error = quantise(model, q);
        if (error.empty()) error = write_network(o.out, q);
        const std::string check = o.check.empty() ? o.out + ".check" : o.check;
        if (error.empty()) error = write_check(check, q);
        if (!error.empty()) {
            std::fprintf(stderr, "kerto-train: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s and %s\n", o.out.c_str(), check.c_str());
    }
    return 0;
}
