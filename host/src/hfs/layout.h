// The on-disk layout of what an HFS image holds, big-endian throughout:
// the master directory block, B*-tree nodes, catalog and extents records,
// and the wrappers around volumes (DiskCopy 4.2, the Apple partition map).
#ifndef MWMAC_HOST_HFS_LAYOUT_H
#define MWMAC_HOST_HFS_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace mwhost::hfs {

inline uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---- the master directory block, 1024 bytes into the volume
inline constexpr uint64_t kMdbOffset = 1024;
inline constexpr size_t kMdbSize = 162;
inline constexpr uint16_t kHfsSignature = 0x4244;     // "BD"
inline constexpr uint16_t kHfsPlusSignature = 0x482B; // "H+"
inline constexpr uint16_t kHfsxSignature = 0x4858;    // "HX"
// The flat file system of 400K floppies, before HFS.
inline constexpr uint16_t kMfsSignature = 0xD2D7;
inline constexpr size_t kMdbCreated = 2;
inline constexpr size_t kMdbBlocks = 18;       // allocation blocks in the volume
inline constexpr size_t kMdbBlockSize = 20;    // bytes in an allocation block
inline constexpr size_t kMdbFirstBlock = 28;   // the first allocation block, in 512-byte sectors
inline constexpr size_t kMdbName = 36;         // Pascal string, at most 27 bytes
inline constexpr size_t kMdbMostName = 27;
inline constexpr size_t kMdbFileCount = 84;    // files on the volume
inline constexpr size_t kEmbedSignature = 124; // "H+" when an HFS Plus volume is embedded
inline constexpr size_t kMdbExtentsSize = 130;
inline constexpr size_t kMdbExtents = 134;     // the extents file's first three extents
inline constexpr size_t kMdbCatalogSize = 146;
inline constexpr size_t kMdbCatalog = 150;     // the catalog file's first three extents

// An extent record: three (first block, block count) pairs of 16 bits.
inline constexpr size_t kExtentRecord = 12;
inline constexpr size_t kExtentsPerRecord = 3;

inline constexpr uint32_t kRootFolder = 2;
inline constexpr uint32_t kRootParent = 1;
inline constexpr uint32_t kExtentsFileId = 3;
inline constexpr uint32_t kCatalogFileId = 4;
inline constexpr uint8_t kDataFork = 0x00;
inline constexpr uint8_t kResourceFork = 0xFF;

// ---- B*-tree nodes
inline constexpr size_t kNodeSize = 512;
inline constexpr size_t kNodeDescriptor = 14;
inline constexpr size_t kNodeForward = 0;
inline constexpr size_t kNodeType = 8;
inline constexpr size_t kNodeHeight = 9;
inline constexpr size_t kNodeRecords = 10;
inline constexpr uint8_t kIndexNode = 0x00;
inline constexpr uint8_t kHeaderNode = 0x01;
inline constexpr uint8_t kMapNode = 0x02;
inline constexpr uint8_t kLeafNode = 0xFF;
// The header record, right after the header node's descriptor.
inline constexpr size_t kHeaderDepth = 14;
inline constexpr size_t kHeaderRoot = 16;
inline constexpr size_t kHeaderRecords = 20;
inline constexpr size_t kHeaderFirstLeaf = 24;
inline constexpr size_t kHeaderNodeSize = 32;
inline constexpr size_t kHeaderNodes = 36;

// ---- catalog records: key length, reserved byte, parent ID, name
inline constexpr size_t kCatalogKeyParent = 2;
inline constexpr size_t kCatalogKeyName = 6;
inline constexpr size_t kMostName = 31;
inline constexpr uint8_t kFolderRecord = 1;
inline constexpr uint8_t kFileRecord = 2;
inline constexpr size_t kFolderRecordSize = 70;
inline constexpr size_t kFolderId = 6;
inline constexpr size_t kFolderCreated = 10;
inline constexpr size_t kFolderModified = 14;
inline constexpr size_t kFileRecordSize = 102;
inline constexpr size_t kFileType = 4;
inline constexpr size_t kFileCreator = 8;
inline constexpr size_t kFileId = 20;
inline constexpr size_t kFileDataLength = 26;
inline constexpr size_t kFileRsrcLength = 36;
inline constexpr size_t kFileCreated = 44;
inline constexpr size_t kFileModified = 48;
inline constexpr size_t kFileDataExtents = 74;
inline constexpr size_t kFileRsrcExtents = 86;

// ---- extents overflow records: key length 7, fork type, file ID, first block
inline constexpr size_t kExtentKeyLength = 7;
inline constexpr size_t kExtentKeyFork = 1;
inline constexpr size_t kExtentKeyFile = 2;
inline constexpr size_t kExtentKeyStart = 6;
inline constexpr size_t kExtentData = 8;

// ---- DiskCopy 4.2: an 84-byte header before the sectors, then the tags
inline constexpr size_t kDcHeader = 84;
inline constexpr size_t kDcNameLength = 0;
inline constexpr size_t kDcMaxName = 63;
inline constexpr size_t kDcDataSize = 64;
inline constexpr size_t kDcTagSize = 68;
inline constexpr size_t kDcDataChecksum = 72;
inline constexpr size_t kDcTagChecksum = 76;
inline constexpr size_t kDcFormat = 80;
inline constexpr size_t kDcPrivate = 82;
inline constexpr uint16_t kDcPrivateValue = 0x0100;

// ---- the Apple partition map: a driver descriptor in block 0, one entry a
// block from block 1
inline constexpr uint16_t kDdrSignature = 0x4552; // "ER"
inline constexpr uint16_t kPmSignature = 0x504D;  // "PM"
inline constexpr size_t kPmEntrySize = 80;
inline constexpr size_t kPmMapBlocks = 4;
inline constexpr size_t kPmStart = 8;
inline constexpr size_t kPmBlocks = 12;
inline constexpr size_t kPmName = 16;
inline constexpr size_t kPmType = 48;
inline constexpr size_t kPmTypeLength = 32;
inline constexpr uint32_t kPmMostEntries = 256;

inline constexpr uint64_t kMacBinaryPrefix = 128;

} // namespace mwhost::hfs

#endif
