#pragma once

#include "transfer/transferfiles.h"

#include <QByteArray>
#include <QByteArrayView>

// The blocks of XMODEM and YMODEM: SOH (128 bytes of data) or STX (1024),
// the block number, its complement, the data padded with SUB, and the
// one-byte checksum or the CRC-16 (high byte first).
namespace Xymodem {

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char BS = 0x08;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1A;
constexpr char WantCrc = 'C';
constexpr char WantStream = 'G';

constexpr int shortBlock = 128;
constexpr int longBlock = 1024;

// A whole block for the line; data is padded with SUB to size (128 or 1024).
QByteArray block(quint8 number, QByteArrayView data, int size, bool crc);

// The data of block 0 for a file: its offer (see fileOfferText),
// NUL-padded to 128 bytes, or to 1024 when that does not fit. An empty name
// makes the block that ends a batch.
QByteArray headerData(const OutgoingFileInfo &file, int filesLeft);

} // namespace Xymodem
