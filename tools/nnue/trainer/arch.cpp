/*
 * Builds and checks the shape of a network from the command line's words. make_arch turns a preset
 * or a list into a map from king square to bucket, adds the map from piece count to output bucket,
 * and takes both bucket counts from the finished maps. The version and the description are then
 * worked out from those fields.
 */
#include "arch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace trainer {

namespace {

// Gives 32 buckets, four files a rank from rank 1 up. In "4", a1 and b1 are bucket 0, c1 and d1
// bucket 1, rank 2 bucket 2 and the rest 3. An unknown name gives an empty list, which make_arch
// then reads as numbers.
std::vector<int> preset(const std::string& name) {
    std::vector<int> v;
    auto put = [&v](int bucket, int count) { v.insert(v.end(), count, bucket); };
    if (name == "mirror") {
        put(0, 32);
    } else if (name == "4") {
        put(0, 2), put(1, 2), put(2, 4), put(3, 24);
    } else if (name == "8") {
        put(0, 2), put(1, 2), put(2, 2), put(3, 2), put(4, 4), put(5, 4), put(6, 8), put(7, 8);
    } else if (name == "12") {
        for (int b = 0; b < 4; ++b) put(b, 1);
        put(4, 2), put(5, 2), put(6, 2), put(7, 2), put(8, 4), put(9, 4), put(10, 4), put(11, 8);
    }
    return v;
}

}  // namespace

uint32_t Arch::version() const {
    return king_buckets == 1 && !mirrored && output_buckets == 1 && hidden == 256 ? 1 : 2;
}

bool Arch::operator==(const Arch& o) const {
    // The bucket counts are not compared, as they follow from the maps.
    return hidden == o.hidden && mirrored == o.mirrored && std::memcmp(king_map, o.king_map, 64) == 0 &&
           std::memcmp(output_map, o.output_map, 33) == 0;
}

void output_bucket_map(int n, uint8_t out[33]) {
    // With n = 8, 2 pieces give 0, 16 give 14 * 8 / 31 = 3 and 32 give 240 / 31 = 7. Counts below
    // 2 fall into bucket 0.
    for (int c = 0; c <= 32; ++c) out[c] = static_cast<uint8_t>(std::min(n - 1, std::max(0, c - 2) * n / 31));
}

void count_buckets(Arch& a) {
    a.king_buckets = 1 + *std::max_element(a.king_map, a.king_map + 64);
    a.output_buckets = 1 + *std::max_element(a.output_map, a.output_map + 33);
}

std::string make_arch(int hidden, const std::string& king_buckets, int output_buckets, Arch& out) {
    Arch a;
    if (hidden < 128 || hidden > 1024 || hidden % 128 != 0) return "hidden: a multiple of 128 from 128 to 1024";
    a.hidden = hidden;
    if (king_buckets != "none") {
        std::vector<int> values = preset(king_buckets);
        if (values.empty()) {
            size_t at = 0;
            // The <= lets a trailing comma yield an empty word, which is refused.
            while (at <= king_buckets.size()) {
                const size_t comma = std::min(king_buckets.find(',', at), king_buckets.size());
                const std::string word = king_buckets.substr(at, comma - at);
                if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 2)
                    return "king buckets " + king_buckets + ": none, mirror, 4, 8, 12 or 32 or 64 comma-separated numbers";
                values.push_back(std::stoi(word));
                at = comma + 1;
            }
        }
        if (values.size() != 32 && values.size() != 64)
            return "king buckets: " + std::to_string(values.size()) + " numbers, 32 (mirrored) or 64 needed";
        const int top = *std::max_element(values.begin(), values.end());
        // A gap would make count_buckets, which takes the highest number plus one, count a bucket
        // no square uses.
        for (int b = 0; b <= top; ++b)
            if (std::find(values.begin(), values.end(), b) == values.end())
                return "king buckets must number 0..N-1 with none left out";
        if (top >= 32) return "at most 32 king buckets";
        a.mirrored = values.size() == 32;
        for (int sq = 0; sq < 64; ++sq) {
            const int file = sq & 7, rank = sq >> 3;
            // Files e-h fold onto d-a: h2 has file 7 and rank 1, so it takes values[4], the same
            // as a2.
            a.king_map[sq] = static_cast<uint8_t>(a.mirrored ? values[rank * 4 + std::min(file, 7 - file)] : values[sq]);
        }
    }
    if (output_buckets < 1 || output_buckets > 16) return "output buckets: 1 to 16";
    output_bucket_map(output_buckets, a.output_map);
    count_buckets(a);
    out = a;
    return "";
}

std::string describe(const Arch& a) {
    return std::to_string(a.king_buckets) + " king bucket(s)" + (a.mirrored ? ", mirrored, " : ", ") +
           std::to_string(a.hidden) + " hidden, " + std::to_string(a.output_buckets) +
           " output bucket(s); file version " + std::to_string(a.version());
}

}  // namespace trainer
