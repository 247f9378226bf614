/*
 * Keeps the link's command items: the list owns each item on the heap, hands out running IDs and
 * finds items by ID or by the high 16 bits of a command code.
 */
#include "devicelink/commlinkcommand.h"

namespace seal {
namespace {
constexpr const char* kClassName = "TCommLinkCommand";
}

std::string TCommLinkCommand::DisplayName() const {
    return Caption.empty() ? std::string(kClassName) : Caption;
}

TCommLinkCommand& TCommLinkCommandList::Add() {
    auto item = std::make_unique<TCommLinkCommand>();
    // Clear leaves the counter alone, so IDs keep rising across clears and the first item ever
    // added gets 1.
    item->ID = ++nextId_;
    item->Caption = kClassName;
    items_.push_back(std::move(item));
    return *items_.back();
}

void TCommLinkCommandList::Clear() {
    items_.clear();
}

TCommLinkCommand* TCommLinkCommandList::FindById(int id) const {
    for (const auto& item : items_) {
        if (item->ID == id) {
            return item.get();
        }
    }
    return nullptr;
}

TCommLinkCommand* TCommLinkCommandList::FindByCode(std::uint32_t command) const {
    // Only the high half is compared: 0x90010005 finds an item whose Command is 0x90010000.
    const std::uint32_t high = command & 0xFFFF0000u;
    for (const auto& item : items_) {
        if (item->Command == high) {
            return item.get();
        }
    }
    return nullptr;
}

}  // namespace seal
