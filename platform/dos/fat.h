// A FAT12 or FAT16 volume read in place from an image file or a block
// device: the boot sector's parameters checked, the first FAT held in
// memory, directories and files read along their cluster chains.  Every
// read is bounded by the volume and by the image: a chain that loops or
// leaves the volume is a fault of that file, never a hang or a read
// outside the image.  All reads go through the host table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FatVolume {
    int fd;
    uint64_t image_bytes;     // length of the image or device
    uint32_t sector_bytes;    // 512 to 4096
    uint32_t cluster_bytes;   // at most 65536
    int fat_bits;             // 12 or 16
    uint32_t cluster_count;   // data clusters, numbered 2 to cluster_count + 1
    uint64_t root_offset;     // byte offset of the root directory
    uint32_t root_entries;    // its fixed number of 32-byte entries
    uint64_t data_offset;     // byte offset of cluster 2
    std::vector<uint8_t> fat; // the first FAT, as far as the clusters use it
};

// One directory entry as DOS shows it.
struct FatEntry {
    char name[13]; // "NAME.EXT" as stored (upper case), NUL-terminated
    uint8_t attr;  // DOS attribute bits (0x3F)
    uint16_t time; // DOS packed time and date of last write
    uint16_t date;
    uint32_t size;    // 0 for a directory
    uint32_t cluster; // first cluster; 0 for an empty file
    uint32_t slot;    // index of the 32-byte entry in its directory
};

// Checks the boot sector of the image or device open on fd, whose length
// is size bytes, and loads its FAT; why says what is wrong
// (for a message: "bytes per sector 0", "truncated: ...").  False with why.
bool fat_load(int fd, uint64_t size, FatVolume* v, std::string* why);

// The FAT entry of a cluster (2 to cluster_count + 1), as stored.
uint32_t fat_entry(const FatVolume& v, uint32_t cluster);

// The clusters that hold a file of size bytes starting at first; clusters
// of the chain beyond what the size needs are not looked at.  False when
// the chain loops, leaves the volume or ends early: clusters then holds
// the sound beginning of the chain.
bool fat_file_chain(const FatVolume& v, uint32_t first, uint32_t size,
                    std::vector<uint32_t>* clusters);

// The entries of a directory, in their order on the disk: the root for
// cluster 0, else the folder whose chain starts there (bounded by the
// volume's cluster count, a loop is a fault).  Deleted and long-name
// entries, the volume label, "." and ".." and entries without a valid DOS
// name are left out; a first byte 0x05 stands for 0xE5.  False when the
// directory cannot be read to its end (entries then holds those before
// the fault).
bool fat_read_dir(const FatVolume& v, uint32_t cluster, std::vector<FatEntry>* entries);

// Reads up to count bytes at offset of a file of size bytes whose clusters
// are chain (from fat_file_chain).  done receives the bytes read, short at
// the end of the file.  False when a byte the size promises cannot be
// read (beyond a broken chain, a host read error): done then counts the
// bytes before it.
bool fat_read_file(const FatVolume& v, const std::vector<uint32_t>& chain, uint32_t size,
                   uint32_t offset, void* buffer, unsigned count, unsigned* done);
