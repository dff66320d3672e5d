// The FAT12/FAT16 volume reader.
#include "fat.h"
#include <algorithm>
#include <cstring>
#include "internal.h"
#include "platform/host/host.h"

enum : uint32_t {
    FAT12_LIMIT = 4085,  // fewer clusters: FAT12
    FAT16_LIMIT = 65525, // fewer clusters: FAT16; more is FAT32
    ENTRY_BYTES = 32,
    // A directory holds at most 65536 entries, as on DOS.
    DIRECTORY_LIMIT = 65536,
};

static uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

static uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static bool power_of_two(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// Reads exactly count bytes at offset; false on a host error or when the
// image ends first.
static bool read_at(int fd, uint64_t offset, void* buffer, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = host->pread(fd, p, count, off_t(offset));
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        count -= size_t(n);
    }
    return true;
}

static bool refuse(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

bool fat_load(int fd, uint64_t size, FatVolume* v, std::string* why) {
    uint8_t boot[512];
    if (size < sizeof boot) return refuse(why, "too short for a boot sector");
    if (!read_at(fd, 0, boot, sizeof boot)) return refuse(why, "cannot read the boot sector");
    uint32_t sector_bytes = le16(boot + 11);
    uint32_t per_cluster = boot[13];
    uint32_t reserved = le16(boot + 14);
    uint32_t fats = boot[16];
    uint32_t root_entries = le16(boot + 17);
    uint32_t total = le16(boot + 19);
    if (total == 0) total = le32(boot + 32);
    uint32_t fat_sectors = le16(boot + 22);

    auto bad = [&](const char* field, uint32_t value) {
        return refuse(why, std::string(field) + " " + std::to_string(value));
    };
    if (!power_of_two(sector_bytes) || sector_bytes < 512 || sector_bytes > 4096)
        return bad("bytes per sector", sector_bytes);
    if (!power_of_two(per_cluster) || per_cluster * sector_bytes > 65536)
        return bad("sectors per cluster", per_cluster);
    if (reserved == 0) return bad("reserved sectors", reserved);
    if (fats < 1 || fats > 2) return bad("number of FATs", fats);
    // The root directory fills whole sectors; readers that round its size
    // differently would disagree on where the data begin.
    if (root_entries == 0 || root_entries * ENTRY_BYTES % sector_bytes != 0)
        return bad("root directory entries", root_entries);
    if (fat_sectors == 0) return bad("sectors per FAT", fat_sectors);
    uint64_t root_sectors = uint64_t(root_entries) * ENTRY_BYTES / sector_bytes;
    uint64_t first_data = reserved + uint64_t(fats) * fat_sectors + root_sectors;
    if (total <= first_data) return bad("total sectors", total);
    uint64_t clusters = (total - first_data) / per_cluster;
    if (clusters == 0) return bad("total sectors", total);
    if (clusters >= FAT16_LIMIT)
        return refuse(why, std::to_string(clusters) + " clusters: FAT32, not FAT12 or FAT16");
    int bits = clusters < FAT12_LIMIT ? 12 : 16;
    uint64_t fat_bytes = bits == 12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * 2;
    if (fat_bytes > uint64_t(fat_sectors) * sector_bytes)
        return refuse(why, "sectors per FAT " + std::to_string(fat_sectors) + " too few for " +
                               std::to_string(clusters) + " clusters");
    uint64_t volume_bytes = uint64_t(total) * sector_bytes;
    if (volume_bytes > size)
        return refuse(why, "truncated: the volume has " + std::to_string(volume_bytes) +
                               " bytes, the image " + std::to_string(size));

    v->fd = fd;
    v->image_bytes = size;
    v->sector_bytes = sector_bytes;
    v->cluster_bytes = per_cluster * sector_bytes;
    v->fat_bits = bits;
    v->cluster_count = uint32_t(clusters);
    v->root_offset = (reserved + uint64_t(fats) * fat_sectors) * sector_bytes;
    v->root_entries = root_entries;
    v->data_offset = first_data * sector_bytes;
    v->fat.assign(size_t(fat_bytes), 0);
    if (!read_at(fd, uint64_t(reserved) * sector_bytes, v->fat.data(), v->fat.size())) {
        v->fat.clear();
        return refuse(why, "cannot read the FAT");
    }
    return true;
}

uint32_t fat_entry(const FatVolume& v, uint32_t cluster) {
    if (v.fat_bits == 16) {
        size_t at = size_t(cluster) * 2;
        return at + 1 < v.fat.size() ? le16(&v.fat[at]) : 0;
    }
    // Three bytes hold two entries; an entry may straddle two sectors.
    size_t at = size_t(cluster) + cluster / 2;
    if (at + 1 >= v.fat.size()) return 0;
    uint32_t pair = le16(&v.fat[at]);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

static bool in_volume(const FatVolume& v, uint32_t cluster) {
    return cluster >= 2 && cluster <= v.cluster_count + 1;
}

static bool end_of_chain(const FatVolume& v, uint32_t entry) {
    return entry >= (v.fat_bits == 12 ? 0xFF8u : 0xFFF8u);
}

// Follows a chain from first for at most limit clusters (or to its end
// mark when limit is 0, bounded by the cluster count).  False when it
// loops or leads outside the volume (a free or bad cluster included), or
// ends before limit clusters.
static bool follow(const FatVolume& v, uint32_t first, uint32_t limit,
                   std::vector<uint32_t>* clusters) {
    clusters->clear();
    std::vector<bool> seen(size_t(v.cluster_count) + 2, false);
    uint32_t cluster = first;
    for (;;) {
        if (!in_volume(v, cluster) || seen[cluster]) return false;
        seen[cluster] = true;
        clusters->push_back(cluster);
        if (limit != 0 && clusters->size() == limit) return true;
        uint32_t next = fat_entry(v, cluster);
        if (end_of_chain(v, next)) return limit == 0;
        cluster = next;
    }
}

bool fat_file_chain(const FatVolume& v, uint32_t first, uint32_t size,
                    std::vector<uint32_t>* clusters) {
    clusters->clear();
    if (size == 0) return true;
    uint64_t need = (uint64_t(size) + v.cluster_bytes - 1) / v.cluster_bytes;
    if (need > v.cluster_count) {
        // More than the volume holds: the good clusters are read, the rest
        // is a fault.
        follow(v, first, v.cluster_count, clusters);
        return false;
    }
    return follow(v, first, uint32_t(need), clusters);
}

// The entry at p, or false when it is one that DOS does not show.
static bool decode(const uint8_t* p, uint32_t slot, FatEntry* e) {
    uint8_t attr = p[11];
    if (p[0] == 0xE5 || (attr & 0x3F) == 0x0F || (attr & 0x08) || p[0] == '.') return false;
    char base[9], ext[4];
    std::memcpy(base, p, 8);
    std::memcpy(ext, p + 8, 3);
    if (uint8_t(base[0]) == 0x05) base[0] = char(0xE5);
    int n = 8, m = 3;
    while (n > 0 && base[n - 1] == ' ') n--;
    while (m > 0 && ext[m - 1] == ' ') m--;
    base[n] = 0;
    ext[m] = 0;
    std::string name = base;
    if (m > 0) name += std::string(".") + ext;
    // A name with a blank inside, lower case or other bytes DOS never
    // writes is a damaged entry; it stays out of sight as on a folder drive.
    if (size_t(n) != std::strlen(base) || !dos_valid_name(name)) return false;
    std::memcpy(e->name, name.c_str(), name.size() + 1);
    e->attr = attr & 0x3F;
    e->time = le16(p + 22);
    e->date = le16(p + 24);
    e->cluster = le16(p + 26);
    e->size = (attr & 0x10) ? 0 : le32(p + 28);
    e->slot = slot;
    return true;
}

// Decodes count entries at p; false at the end mark (a first byte 0).
static bool decode_all(const uint8_t* p, uint32_t count, uint32_t* slot,
                       std::vector<FatEntry>* entries) {
    for (uint32_t i = 0; i < count; i++, (*slot)++, p += ENTRY_BYTES) {
        if (p[0] == 0) return false;
        FatEntry e;
        if (decode(p, *slot, &e)) entries->push_back(e);
    }
    return true;
}

bool fat_read_dir(const FatVolume& v, uint32_t cluster, std::vector<FatEntry>* entries) {
    entries->clear();
    uint32_t slot = 0;
    if (cluster == 0) {
        std::vector<uint8_t> root(size_t(v.root_entries) * ENTRY_BYTES);
        if (!read_at(v.fd, v.root_offset, root.data(), root.size())) return false;
        decode_all(root.data(), v.root_entries, &slot, entries);
        return true;
    }
    std::vector<uint32_t> chain;
    bool whole = follow(v, cluster, 0, &chain);
    uint32_t per_cluster = v.cluster_bytes / ENTRY_BYTES;
    std::vector<uint8_t> block(v.cluster_bytes);
    for (uint32_t c : chain) {
        if (slot >= DIRECTORY_LIMIT) return true;
        if (!read_at(v.fd, v.data_offset + uint64_t(c - 2) * v.cluster_bytes, block.data(),
                     block.size()))
            return false;
        if (!decode_all(block.data(), per_cluster, &slot, entries)) return true;
    }
    return whole;
}

bool fat_read_file(const FatVolume& v, const std::vector<uint32_t>& chain, uint32_t size,
                   uint32_t offset, void* buffer, unsigned count, unsigned* done) {
    *done = 0;
    if (offset >= size) return true;
    uint64_t want = std::min<uint64_t>(count, size - offset);
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (*done < want) {
        uint64_t at = uint64_t(offset) + *done;
        uint64_t index = at / v.cluster_bytes;
        if (index >= chain.size()) return false;
        uint32_t within = uint32_t(at % v.cluster_bytes);
        uint64_t piece = std::min<uint64_t>(want - *done, v.cluster_bytes - within);
        uint64_t where = v.data_offset + uint64_t(chain[index] - 2) * v.cluster_bytes + within;
        if (where + piece > v.image_bytes || !read_at(v.fd, where, p + *done, size_t(piece)))
            return false;
        *done += unsigned(piece);
    }
    return true;
}
