#pragma once

// The command items of the framed link: each names a 32-bit link command (its
// high 16 bits are what the device reads as the kind of block), the largest
// block a client sends with it, and an optional value ORed into the command
// (the baud-rate code while the serial link is probed).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace seal {

enum TCommunicationMode : int { cmUDP, cmCOM, cmTCP, cmUSB };
enum TProtocolOption : int { poVer1, poVer2 };
enum TCommLinkCmdType : int { cctDownload, cctUpload, cctConnect, cctNULL };

class TCommLinkCommand {
public:
    int ID = 0;
    std::string Caption;
    std::uint32_t Command = 0;
    TCommLinkCmdType CmdType = cctDownload;
    bool Orflag = false;
    std::uint16_t Orvalue = 0;
    TProtocolOption Option = poVer1;
    int PackLen = 0;

    // The caption, or the class name when the caption is empty.
    std::string DisplayName() const;
};

// Owns its items; a pointer to an item stays valid until the item is removed,
// because the link keeps the item of the last accepted frame.
class TCommLinkCommandList {
public:
    // A new item with the next running ID + 1 and the class name as caption.
    TCommLinkCommand& Add();
    void Clear();

    std::size_t Count() const { return items_.size(); }
    TCommLinkCommand& operator[](std::size_t index) { return *items_.at(index); }
    const TCommLinkCommand& operator[](std::size_t index) const { return *items_.at(index); }

    // First item whose ID equals; nullptr when none.
    TCommLinkCommand* FindById(int id) const;
    // First item whose Command equals the high 16 bits of command; nullptr when none.
    TCommLinkCommand* FindByCode(std::uint32_t command) const;

private:
    std::vector<std::unique_ptr<TCommLinkCommand>> items_;
    int nextId_ = 0;
};

}  // namespace seal
