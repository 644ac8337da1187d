#pragma once
// Why an exchange with a meter failed: the one result every protocol exchange leaves behind and
// the download turns into its status line and its log.

namespace tellumar {

enum class LinkFailure {
  None,
  NotOpen,       // no port or socket open for this exchange, or the wrong link mode
  WriteFailed,   // the request could not be sent whole
  Disconnected,  // a read failed: the cable was pulled or the connection closed
  Silence,       // the meter sent nothing within the wait
  CutShort,      // the reply stopped before its end
  NoStartByte,   // only line noise: no "$" (framed) or no SOH (text header)
  BadMagic,      // the reply did not start with "$VRX"
  WrongCommand,  // the reply answers another command
  BadChecksum,
  Oversize,      // the length field announces more data than a frame can hold
  ShortData,     // the reply lacks the data bytes the exchange needs
  BadParameter,  // link control answered with a parameter other than 22
  BadDate,       // a record's date carries the 0xFF bytes of an empty slot
  BadLine,       // a text record line without the fields it needs
  BadValue,      // a text value that is no finite number in the range of a result
};

// A short English name for logs and the command line ("bad checksum").
const char* DescribeFailure(LinkFailure failure);

}  // namespace tellumar
