#pragma once

// TCommLink: the framed link to an ESD. Each block of data travels in a link
// frame (see protocolcheck.h) over the transport chosen by Mode: USB HID,
// serial port or UDP. The link waits for the answering frame, checks it and
// keeps its data; each send is tried again a configurable number of times.
//
//   TCommLink link(&hid);
//   link.Settings().Mode = cmUSB; link.Settings().DeviceKey = "OXMAR-0001";
//   link.Settings().EcrNo = "ER012345678";
//   auto& item = link.AddCommand(1, 0x90010000, poVer2, cctUpload, 512, "download");
//   link.Open();
//   if (link.SendBuffer(item, block, packetNo, block.size())) use(link.ReceivedData());
//   link.Close();
//
// Each frame is written, and its answer awaited, by one loop whatever the
// transport; the transports differ only in how they send and take in bytes
// and in their attempt counts: USB and UDP Retrycnt + 1, serial Retrycnt.
//
// Failures of a frame are reported through OnError with these numbers: -1 (not
// open), 50004 (no valid answer after all attempts), 50007 (the transport
// failed), 50008 (one attempt without a valid answer; another follows) and the
// ErrorID of each rejected frame. USB ends a transport failure with false;
// errors raised by the serial and UDP transports come out as std::runtime_error
// whose text carries the operations' prefixes, outermost first
// ("TCommLink.SendBuffer:TCommLink.WriteData:...").

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/dataconv.h"
#include "devicelink/commlinkcommand.h"
#include "devicelink/protocolcheck.h"
#include "platform/clock.h"

namespace seal {

class TOxHidDevice;
class SerialPort;
class UdpSocket;

struct TCommLinkEventArgs {
    TProtocolCheck* Checker = nullptr;     // the checker of the last accepted frame
    std::vector<std::uint8_t> Data;        // that frame's data
};

enum TCommLinkErrorId : int {
    kLinkNotOpen = -1,
    kLinkNoAnswer = 50004,
    kLinkTransportFailed = 50007,
    kLinkAttemptFailed = 50008,
};

// The link's settings (the defaults are the link's own).
struct TCommLinkSettings {
    std::string DeviceKey;                 // HID device key in USB mode
    bool Debug = false;                    // kept for the settings' sake; no effect
    int TimeOut = 500;                     // ms per attempt
    int Retrycnt = 5;
    bool Checksum = true;
    bool Checkcrc = true;
    bool IsCheck = true;                   // validate received frames
    std::string EcrNo;                     // put into every frame
    TProtocolOption ProtocolOption = poVer2;
    std::string CommName;                  // serial port
    int BaudRate = 9600;
    std::string Host;
    int Port = 5002;
    TCommunicationMode Mode = cmCOM;
};

class TCommLink {
public:
    using StatusEvent = std::function<void(TCommLink& sender, const TCommLinkEventArgs& event)>;
    using ErrorEvent = std::function<void(TCommLink& sender, int errId)>;

    static constexpr std::size_t kReceivedBufferSize = 4096;
    static constexpr std::chrono::milliseconds kPollStep{10};

    // hid: the HID devices of USB mode; the library-wide object when null.
    // clock: time-outs, polling and the documented waits.
    explicit TCommLink(TOxHidDevice* hid = nullptr, Clock& clock = systemClock());
    virtual ~TCommLink();
    TCommLink(const TCommLink&) = delete;
    TCommLink& operator=(const TCommLink&) = delete;

    // Read by every opening and every frame; a change counts from the next one.
    TCommLinkSettings& Settings() { return settings_; }
    const TCommLinkSettings& Settings() const { return settings_; }
    StatusEvent OnStatus;
    ErrorEvent OnError;

    bool Active() const { return active_; }
    bool Connected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    TDataConv& Encoding() { return checker_->Encoding(); }
    TCommLinkCommandList& CmdList() { return cmdList_; }
    TProtocolCheck& Checker() { return *checker_; }
    const TCommLinkEventArgs& EventArgs() const { return eventArgs_; }

    // The last accepted answer's data (at most 4096 bytes).
    int ReceivedLength() const { return static_cast<int>(receivedLength_); }
    std::span<const std::uint8_t> ReceivedData() const { return {received_.data(), receivedLength_}; }
    // Diagnostic texts of the frames sent and received and of the retries; the
    // oldest are dropped beyond a few thousand.
    const std::vector<std::string>& LogList() const { return logList_; }

    TCommLinkCommand& AddCommand(int id, std::uint32_t command, TProtocolOption option, TCommLinkCmdType cmdType,
                                 int packLen, const std::string& caption);
    TCommLinkCommand* FindCommandById(int id) const { return cmdList_.FindById(id); }
    TCommLinkCommand* FindCommandByCode(std::uint32_t command) const { return cmdList_.FindByCode(command); }

    void Open();
    void Close();

    // One framed exchange of data[0 .. length). True when an answer with this
    // packet number was accepted; its data is then in ReceivedData().
    virtual bool SendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo,
                            std::size_t length);
    virtual bool Connect(int id, const std::string& ecrNo);
    virtual bool Disconnect(int id, const std::string& ecrNo);
    virtual bool Disconnection(int id);
    // Tells the device the code of the wanted rate (115200 / rate) in an empty frame.
    bool CheckBaudRate(TCommLinkCommand& item, int code, const std::string& ecrNo);

    // Feeds bytes delivered by the serial port as its receive handler would;
    // true when they completed an accepted frame.
    bool CommxReceiveData(std::span<const std::uint8_t> chunk);

private:
    class Transport;
    class UsbTransport;
    class SerialTransport;
    class UdpTransport;

    bool sendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo, std::size_t length);
    bool WriteData(const std::vector<std::uint8_t>& frame);
    // The one write loop: attempts times, the frame out and the answer awaited
    // for TimeOut ms; true once an answer is accepted.
    bool writeFrame(Transport& transport, int attempts, const std::vector<std::uint8_t>& frame);
    // Checks the receive stream; true when it holds an accepted frame.
    bool checkStream();
    void raiseError(int errId);
    void log(std::string text);
    TOxHidDevice& hid();

    TCommLinkSettings settings_;
    TOxHidDevice* hid_;
    Clock& clock_;
    TCommLinkCommandList cmdList_;
    std::unique_ptr<TProtocolCheck> checker_;
    std::vector<std::uint8_t> stream_;
    TCommLinkEventArgs eventArgs_;
    std::vector<std::string> logList_;
    std::unique_ptr<UdpSocket> udp_;
    std::unique_ptr<SerialPort> serial_;
    std::array<std::uint8_t, kReceivedBufferSize> received_{};
    std::size_t receivedLength_ = 0;
    bool done_ = true;
    bool active_ = false;
    bool connected_ = false;
};

// One request of the command set (a command frame, or a raw document body)
// carried by an open link in blocks of the item's PackLen (the whole request
// in one block when PackLen is 0; an empty request is one empty block). Block
// i goes with packet number packetCounter + i, and packetCounter grows by one
// after each answered block, so the packet numbers of one transfer step by two
// and keep counting from transfer to transfer. The answer data of each block
// is written over the start of replyStream. False when a block got no
// accepted answer. Errors the link raises pass through.
bool SendInBlocks(TCommLink& link, TCommLinkCommand& item, std::span<const std::uint8_t> request, int& packetCounter,
                  std::vector<std::uint8_t>& replyStream);

}  // namespace seal
