#pragma once
// The line-oriented text protocol of the glucose meter and the Dovr meter (cable only, 9600
// baud): ENQ/ACK, a header naming the analyte, then one record a line until ETX. The bytes, the
// two header variants and every quirk of the meters are in TextProtocol.cpp.

#include "meter/LinkFailure.h"
#include "meter/Transport.h"
#include "store/TestData.h"

namespace tellumar {

class CTextProtocol {
 public:
  void Use(ITransport* line) { m_line = line; }
  void SetSilentReadLimit(int reads) { m_silentReadLimit = reads; }
  void SetQuietPeriodMs(int ms) { m_quietMs = ms; }
  LinkFailure LastFailure() const { return m_failure; }
  int TextVariant() const { return m_textVariant; }  // 1 or 2 once the header was read
  int Analyte() const { return m_analyte; }          // 0 glucose, 1 uric acid, 2 cholesterol

  bool Handshake();
  // Reads the header: the category index + 1 of the analyte it names, or -1 for nothing to
  // download (an analyte we do not know) or a header that failed (LastFailure() says why).
  int IdentifyData();
  // One record line. False at the meter's end of the records (LastFailure() None) or on a
  // failure.
  bool ReadRecord(int index, TestValue& record);

 private:
  bool Fail(LinkFailure failure);
  bool WaitHeaderByte(uint8_t& byte);

  ITransport* m_line = nullptr;
  int m_silentReadLimit = 5;
  int m_quietMs = 300;
  LinkFailure m_failure = LinkFailure::None;
  int m_textVariant = 0;
  int m_analyte = 0;
};

}  // namespace tellumar
