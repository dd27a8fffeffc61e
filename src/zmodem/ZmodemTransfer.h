#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comlink/FileTransfer.h"
#include "zmodem/ZmodemChecks.h"
#include "zmodem/ZmodemConstants.h"

namespace kestrova {

// File transfer by ZMODEM over a LinkChannel. This layer frames: it
// escapes and sends hex and binary headers and data subpackets, and finds,
// decodes and checks them on the way in, with the time-outs, garbage and
// cancel limits of the protocol. The file-level receiver and sender are
// built on it.
class ZmodemTransfer : public XferProtocol {
 public:
  using HeaderData = std::array<std::uint8_t, 4>;

  ZmodemTransfer(LinkChannel& channel, TransferStatus* status);
  ~ZmodemTransfer() override;

  // Sends every file `fileList` names (items separated by blanks, commas
  // or semicolons, wildcards allowed; an item in double quotes may hold
  // blanks): the status error, 0 when every file went, -932 when none did.
  int Send(const std::string& fileList) override;
  // Receives every file the sender offers into the receive folder (the
  // current directory unless one was set): the status error, 0 when all
  // arrived (or none was offered) and are on the disk.
  int Receive(void* reserved) override;
  // The folder the received files go into, instead of the process's
  // current directory, which a receive then never touches ("" is the
  // current directory again).
  void SetReceiveFolder(std::string folder) { receiveFolder_ = std::move(folder); }

  // --- Sending. Each returns 0, or a negative code.
  int SendHexHeader(int type, const HeaderData& data);
  int SendBinaryHeader(int type, const HeaderData& data);
  // The first `length` bytes of the data buffer, then ZDLE and `end`.
  // A length beyond the data buffer is refused with -805, nothing sent.
  int SendDataSubpacket(int length, std::uint8_t end);
  // A hex header whose data is the status position (ZRPOS, ZACK).
  int SendPositionHeader(int type);
  // Appends `byte`, escaped when it must be, to the output buffer:
  // 0, or -920 when the buffer has no room for it.
  int EncodeByte(std::uint8_t byte);

  // --- Receiving.
  // The frame type, or a negative code; see the algorithm in the .cpp.
  int ReadFrameHeader(int returnOnError);
  // The end code ('h' to 'k'), or a negative code. The data are in the
  // data buffer, their count in the status block length.
  int ReadDataSubpacket();

  // --- Lower level readers.
  int ReadPlainChar();
  int ReadHexByte();
  int ReadByte();
  int GetPad();
  int GetHeaderType();
  int ReadHexFrameHeaderData();
  // `crc32` false: the 'A' form (CRC-16); true: the 'C' form (CRC-32).
  int ReadBinaryHeaderData(bool crc32);
  // Checks the CRC-32 of the first `length` data bytes and `end` against
  // the four check bytes that follow: 0, or a negative code.
  int ReadCrc32(int length, std::uint8_t end);

  // What the last encoding put into the output buffer.
  std::span<const std::uint8_t> Output() const { return {outBuffer_.data(), outLength_}; }
  const HeaderData& Header() const { return headerData_; }
  int HeaderFormat() const { return headerFormat_; }
  int HexTrailerSeen() const { return hexTrailerSeen_; }

  // Options (public: the download sets them before it receives).
  int resumeOption = 1;              // receiver: continue an existing partial file
  int pauseForDiskOption = 0;        // receiver: hold the line and pause 70 ms before each disk write
  std::uint8_t stripPathOption = 1;  // remove directory parts from file names
  int recurseOption = 0;             // sender: walk subdirectories of the file list
  int windowedOption = 1;            // sender: ask for ZACKs at each window
  int windowSize = 4096;             // sender: bytes between acknowledgement requests
  int requestResumeOption = 0;       // sender: ask the receiver to resume
  int conversionOption = 0;          // receiver: ZF0 of the incoming ZFILE
  int managementOption = 0;          // receiver: ZF1 of the incoming ZFILE; sender: ZF1 to send
  int errorLimit = 10;               // consecutive errors that fail the transfer with -908
  // Sender, streaming: data bytes between two ZCRCQs that ask where the
  // receiver is; 0 chooses about two seconds of the line's speed.
  int ackInterval = 0;

 protected:
  // --- The receiver (ZmodemReceiver.cpp).
  void ReceiveFiles();
  // 1 with a file offer in the data buffer; 0 when the sender ended or
  // the transfer failed.
  int GetFileName();
  // Takes the offered name and figures from the offer into the status:
  // false when the name is not safe to write here (the offer is then
  // recorded as refused).
  bool TakeOffer(std::vector<char>& nameBuffer);
  // 1 when the offered name exists locally, 0 when not, -1 when the
  // engine failed (the transfer is then ended).
  int CheckLocalFile();
  // 1 to go on (file open, or to be skipped: error -933), 0 on failure.
  int OpenFile();
  void ReadFileData();
  int SendReceiverInit();
  long HeaderPosition() const;
  void CloseLocalFile();

  // --- The sender (ZmodemSender.cpp).
  void SendFiles();
  // 1 when the receiver answered ZRINIT.
  int OpenLink();
  // 1 with the next file open and its offer in the data buffer.
  int SendFile();
  // 1 when the receiver asked for data (ZRPOS), 0 when it skipped the file
  // or the transfer failed.
  int SendFileHeader();
  void SendFileData();
  // A frame type from the receiver, 0 when the caller is to read the
  // next header, or 0x100 when the frame ended with ZCRCE and no reply
  // is owed.
  int SendDataFrame();
  // 0 nothing, 1 the receiver is talking, 2 too much garbage.
  int BackChannel();
  // 1 when this subpacket must be the last of its frame.
  int FillSubpacket();
  int CloseLink();
  // Waits for the receiver's next byte: false when it never came (error
  // limit) or the transfer was aborted. The first `graceMs` are the
  // line's own time and count no error.
  bool WaitForReceiver(int graceMs = 0);
  void RestartAt(long position);
  // Takes a failed send's code as the status error: true when failing.
  bool SendFailed(int result);
  // The receiver has all data before `position`: progress clears the
  // error count and, after a clean stretch, lets subpackets grow again.
  void Confirmed(long position);
  // Streaming: the data bytes between two ZCRCQs.
  int StreamAckInterval() const;
  // Streaming, at the bound ahead of the last ZACK: waits for the receiver,
  // asking again with an empty ZCRCQ after each silent period; false when
  // the transfer ended.
  bool AwaitStreamAck(int graceMs);
  // One wait of the acknowledgement period: 1 the receiver spoke, 0 a
  // silent period (one error counted), -1 the transfer ended.
  int AwaitOnePeriod();
  // The frames of one streamed run, to the end of the file or the first
  // reply other than a ZACK.
  int SendStreamedFrame();
  // How long the line takes to carry `bytes` (8N1).
  int LineTimeMs(long bytes) const;
  // After ZEOF: true when the receiver took the file, false when the
  // transfer is failing or it asked for data again (then served).
  bool TakeFileEnd();
  // One more total and consecutive error; at the limit the error `code`.
  void CountError(int code);

  // Starts a new frame in the output buffer.
  void BeginOutput() { outLength_ = 0; }
  int AppendRaw(std::uint8_t byte);
  int WriteOutput();
  bool UsesCrc32() const { return (remoteFlags_ & zm::kCanFc32) != 0; }

  std::vector<std::uint8_t> outBuffer_;
  std::size_t outLength_ = 0;
  int localFileTime_ = 0;
  int canCount_ = 0;
  int garbageCount_ = 0;
  int remoteFlags_ = 0;
  int resendFlag_ = 0;
  int remoteBufferSize_ = 0;
  int bytesSinceSync_ = 0;
  HeaderData headerData_{};
  int headerFormat_ = 0;
  int hexTrailerSeen_ = 0;
  int lastSubpacketLength_ = 0;
  // Receiver: where the incoming file's position 0 lies in the local file
  // (not 0 only when a shorter offer is appended to an existing file).
  long appendBase_ = 0;
  // Receiver: stale bytes that may still be skipped without counting,
  // after a ZRPOS that sent the sender back.
  long staleBudget_ = 0;

  // --- Sender: recovery, streaming and the file read (ZmodemSender.cpp).
  // The longest subpacket for now: halved at each resend the receiver
  // asks for, down to zm::kMinSubpacket; doubled again once the receiver
  // has confirmed `kGrowAfter` subpackets of that length.
  int subpacketLimit_ = static_cast<int>(zm::kMaxSubpacket);
  long growAt_ = 0;                // confirming this position doubles the limit
  long confirmed_ = 0;             // the furthest position the receiver confirmed in this file
  bool streaming_ = false;         // the receiver takes ZCRCG without waiting
  long nextAckRequest_ = 0;        // streaming: the subpacket that reaches here ends ZCRCQ
  long readPosition_ = -1;         // where the file's read pointer is; -1 not known
  std::uint64_t offerSentAt_ = 0;  // when the last ZFILE went
  // The byte before the next one encoded: CR is escaped only after '@'.
  std::uint8_t lastEncoded_ = 0;
  // Streaming on a fast line: frames are gathered here and handed to the
  // port a few kilobytes at a time, not one system call a subpacket.
  std::vector<std::uint8_t> streamBatch_;
  std::size_t streamBatchLimit_ = 0;  // 0: every frame goes at once
  int FlushStream();

  // --- Receiver: the receive folder, refused offers, and one sync for
  // all the files of a session (ZmodemReceiver.cpp).
  void RefuseOffer(std::string_view name, std::string reason);
  // Reads and drops the rest of a subpacket that overflowed the data
  // buffer, up to its end and check bytes, within a bound.
  void SkipRestOfSubpacket();
  // Stamps and closes the received file: false (error -904, the transfer
  // ended) when what was written did not all reach it.
  bool FinishLocalFile();
  // Syncs every file opened for writing in this session: false (error
  // -904, the transfer ended) when one could not be.
  bool SyncReceivedFiles();
  std::string receiveFolder_;
  std::vector<std::string> receivedNames_;  // opened for writing this session
  bool offerOverlong_ = false;              // the last ZFILE's offer did not fit one subpacket
  Crc16Check crc16_;
  Crc32Check crc32_;
};

}  // namespace kestrova
