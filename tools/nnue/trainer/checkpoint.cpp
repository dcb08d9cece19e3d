/*
 * Writes a model and its place in the run to one file and reads them back. The file is a fixed
 * header, then for each tensor its values and both moments, in the order tensors() gives. Loading
 * sizes the model from the header first, and those sizes decide how much is read.
 */
#include "checkpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trainer {

namespace {

constexpr char MAGIC[8] = {'K', 'R', 'T', 'C', 'K', 'P', 'T', '1'};

// Written to the file as it lies in memory, so a change of fields or order makes old checkpoints
// unreadable. The spare bytes bring the part before `step` to 128, a multiple of 8.
struct Header {
    char magic[8];
    int32_t hidden, mirrored, factoriser, epochs_done;
    uint8_t king_map[64];
    uint8_t output_map[33];
    uint8_t spare[7];
    int64_t step;
    uint64_t pass, offset;
};

// This order is the order in the file. The null after the last tensor ends the callers' loops.
Tensor* tensors(Model& m, int i) {
    Tensor* all[] = {&m.rows, &m.factor, &m.bias, &m.out, &m.out_bias};
    return i < 5 ? all[i] : nullptr;
}

}  // namespace

std::string save_checkpoint(const std::string& path, const Model& m, int epochs_done, uint64_t pass,
                            uint64_t offset) {
    Header h{};
    std::memcpy(h.magic, MAGIC, 8);
    h.hidden = m.arch.hidden;
    h.mirrored = m.arch.mirrored;
    h.factoriser = m.factoriser;
    h.epochs_done = epochs_done;
    std::memcpy(h.king_map, m.arch.king_map, 64);
    std::memcpy(h.output_map, m.arch.output_map, 33);
    h.step = m.step;
    h.pass = pass;
    h.offset = offset;
    // Written beside the old checkpoint and renamed over it only when complete, so a failed write
    // leaves the old one as it was.
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return tmp + ": " + std::strerror(errno);
    bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
    Model& mm = const_cast<Model&>(m);
    for (int i = 0; ok && tensors(mm, i); ++i) {
        const Tensor& t = *tensors(mm, i);
        // An empty tensor (no factoriser) has no data to write, nor a pointer to it.
        for (const std::vector<float>* v : {&t.value, &t.m, &t.v})
            ok = ok && (v->empty() || std::fwrite(v->data(), sizeof(float), v->size(), f) == v->size());
    }
    // fclose comes first in the test, so the file is closed in every case and errors in the last
    // buffered bytes are seen.
    if (std::fclose(f) != 0 || !ok) return tmp + ": write failed";
    if (std::rename(tmp.c_str(), path.c_str()) != 0) return path + ": " + std::strerror(errno);
    return "";
}

std::string load_checkpoint(const std::string& path, Model& m, bool moments, int& epochs_done, uint64_t& pass,
                            uint64_t& offset) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return path + ": " + std::strerror(errno);
    Header h;
    if (std::fread(&h, sizeof h, 1, f) != 1 || std::memcmp(h.magic, MAGIC, 8) != 0) {
        std::fclose(f);
        return path + ": not a kerto-train checkpoint";
    }
    Arch a;
    a.hidden = h.hidden;
    a.mirrored = h.mirrored != 0;
    std::memcpy(a.king_map, h.king_map, 64);
    std::memcpy(a.output_map, h.output_map, 33);
    count_buckets(a);
    // Checked before allocate, so a damaged header cannot ask for absurd sizes.
    if (a.hidden < 128 || a.hidden > 1024 || a.hidden % 128 != 0 || a.king_buckets > 32 || a.output_buckets > 16) {
        std::fclose(f);
        return path + ": a checkpoint of unknown sizes";
    }
    m.allocate(a, h.factoriser != 0);
    bool ok = true;
    for (int i = 0; ok && tensors(m, i); ++i) {
        Tensor& t = *tensors(m, i);
        // The moments are read even when not wanted, since the next tensor lies behind them. A
        // failure here leaves m partly filled.
        for (std::vector<float>* v : {&t.value, &t.m, &t.v})
            ok = ok && (v->empty() || std::fread(v->data(), sizeof(float), v->size(), f) == v->size());
    }
    // One more byte means the header describes a smaller model than the file holds.
    const bool extra = std::fgetc(f) != EOF;
    std::fclose(f);
    if (!ok || extra) return path + ": the checkpoint's size does not match its header";
    if (moments) {
        m.step = h.step;
    } else {
        for (int i = 0; tensors(m, i); ++i) {
            tensors(m, i)->m.assign(tensors(m, i)->size(), 0.0f);
            tensors(m, i)->v.assign(tensors(m, i)->size(), 0.0f);
        }
        m.step = 0;
    }
    epochs_done = h.epochs_done;
    pass = h.pass;
    offset = h.offset;
    return "";
}

}  // namespace trainer
